// Constraints checked when the statement ends, deferrable ones when they are
// deferred at the commit: an UPDATE that moves keys past each other, keys
// and foreign keys DEFERRABLE INITIALLY DEFERRED or IMMEDIATE, SET
// CONSTRAINTS and ALTER SESSION SET CONSTRAINTS. Session A runs in a process
// of its own or on a thread of this one (B too, where another transaction
// is in the way); a third session reads the outcome back.
#include "session_peer.h"
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class StatementEndKeys : public PeerModeTest {
protected:
    // The lines of a session: each command and the answer it must give.
    void expectLines(PeerLink &a, const std::vector<std::pair<std::string, std::string>> &lines)
    {
        for (const auto &[line, answer] : lines)
            EXPECT_EQ(a.ask(line), answer) << line;
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, StatementEndKeys, ::testing::Values(PeerMode::Process, PeerMode::Thread),
                         peerModeName);

// SH: ids 1 to 50 under a primary key, V the same under a unique key.
TEST_P(StatementEndKeys, UpdateMovesKeysPastEachOther)
{
    struct MoveCase {
        const char *update;
        const char *answer;
        Rows after; // count, least and greatest id, least and greatest v
    };
    const MoveCase cases[] = {
        {"UPDATE sh SET id = id + 1", "ok 50", {{"50", "2", "51", "1", "50"}}},
        {"UPDATE sh SET id = id - 1", "ok 50", {{"50", "0", "49", "1", "50"}}},
        {"UPDATE sh SET id = 51 - id, v = 51 - v", "ok 50", {{"50", "1", "50", "1", "50"}}},
        {"UPDATE sh SET id = id + 1 WHERE id >= 45", "ok 6", {{"50", "1", "51", "1", "50"}}},
        // Keys that are still doubled when the statement ends.
        {"UPDATE sh SET id = id + 1 WHERE id >= 10 AND id < 50", "ORA-00001", {{"50", "1", "50", "1", "50"}}},
        {"UPDATE sh SET v = 1", "ORA-00001", {{"50", "1", "50", "1", "50"}}},
        {"UPDATE sh SET id = id + 1, v = 0 WHERE id <= 2", "ORA-00001", {{"50", "1", "50", "1", "50"}}},
    };
    exec(*a_, "CREATE TABLE sh (id NUMBER PRIMARY KEY, v NUMBER CONSTRAINT sh_v UNIQUE)");
    auto a = otherSession();
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.update);
        std::vector<std::string> fill = {"DELETE FROM sh", "INSERT INTO sh SELECT level, level FROM dual CONNECT BY "
                                                           "level <= 50"};
        run(fill);
        EXPECT_EQ(a->ask(std::string("exec ") + c.update), c.answer);
        EXPECT_EQ(a->ask("commit"), "ok");
        EXPECT_EQ(readBack("SELECT COUNT(*), MIN(id), MAX(id), MIN(v), MAX(v) FROM sh"), c.after);
        // Each id once, each v once.
        EXPECT_EQ(readBack("SELECT COUNT(DISTINCT id), COUNT(DISTINCT v) FROM sh"), (Rows{{"50", "50"}}));
    }
    // The keys' indexes are as they were.
    EXPECT_EQ(readBack("SELECT COUNT(*) FROM user_indexes WHERE table_name = 'SH' AND uniqueness = 'UNIQUE'"),
              Rows{{"2"}});
}

// Another transaction's key in the way of the moved keys: waited for.
TEST_P(StatementEndKeys, MovedKeysWaitForAKeyAnotherTransactionGave)
{
    exec(*a_, "CREATE TABLE sh (id NUMBER PRIMARY KEY)");
    auto a = otherSession(), b = otherSession();
    for (const char *end : {"rollback", "commit"}) {
        SCOPED_TRACE(end);
        run({"DELETE FROM sh", "INSERT INTO sh SELECT level FROM dual CONNECT BY level <= 5"});
        ASSERT_EQ(b->ask("exec INSERT INTO sh VALUES (6)"), "ok 1");
        a->send("exec UPDATE sh SET id = id + 1 WHERE id <= 5");
        ASSERT_TRUE(awaitWaiter());
        EXPECT_EQ(b->ask(end), "ok");
        EXPECT_EQ(a->answer(), std::string(end) == "rollback" ? "ok 5" : "ORA-00001");
        EXPECT_EQ(a->ask("commit"), "ok");
        EXPECT_EQ(readBack("SELECT MIN(id) || '-' || MAX(id) || '/' || COUNT(*) FROM sh"),
                  Rows{{std::string(end) == "rollback" ? "2-6/5" : "1-6/6"}});
    }
}

// DK: a primary key DEFERRABLE INITIALLY DEFERRED; ids 1 (a) and 2 (b).
TEST_P(StatementEndKeys, DeferredKeyIsCheckedAtCommit)
{
    exec(*a_, "CREATE TABLE dk (id NUMBER CONSTRAINT dk_pk PRIMARY KEY DEFERRABLE INITIALLY DEFERRED, v "
              "VARCHAR2(5))");
    auto a = otherSession();
    auto fill = [&] { run({"DELETE FROM dk", "INSERT INTO dk VALUES (1, 'a')", "INSERT INTO dk VALUES (2, 'b')"}); };
    const std::string dup = "ORA-02091: transaction rolled back | ORA-00001: unique constraint (SCOTT.DK_PK) violated";
    struct DeferredCase {
        std::vector<std::pair<std::string, std::string>> lines;
        Rows after;
    };
    const DeferredCase cases[] = {
        // Two keys swapped one row at a time.
        {{{"exec UPDATE dk SET id = 2 WHERE v = 'a'", "ok 1"},
          {"exec UPDATE dk SET id = 1 WHERE v = 'b'", "ok 1"},
          {"error COMMIT", "ok"}},
         {{"1", "b"}, {"2", "a"}}},
        // A duplicate lives until the commit, which rolls it all back.
        {{{"exec INSERT INTO dk VALUES (1, 'x')", "ok 1"},
          {"exec INSERT INTO dk VALUES (3, 'c')", "ok 1"},
          {"query SELECT COUNT(*) FROM dk WHERE id = 1", "2;"},
          {"error COMMIT", dup}},
         {{"1", "a"}, {"2", "b"}}},
        // SET CONSTRAINTS ... IMMEDIATE checks what is pending and fails,
        // the transaction going on; once mended it passes.
        {{{"exec INSERT INTO dk VALUES (1, 'x')", "ok 1"},
          {"error SET CONSTRAINT dk_pk IMMEDIATE", "ORA-00001: unique constraint (SCOTT.DK_PK) violated"},
          {"query SELECT COUNT(*) FROM dk", "3;"},
          {"exec DELETE FROM dk WHERE v = 'a'", "ok 1"},
          {"exec SET CONSTRAINTS ALL IMMEDIATE", "ok 0"},
          {"exec INSERT INTO dk VALUES (2, 'y')", "ORA-00001"},
          {"error COMMIT", "ok"}},
         {{"1", "x"}, {"2", "b"}}},
        // Immediate for the session, then as made again.
        {{{"exec ALTER SESSION SET CONSTRAINTS = IMMEDIATE", "ok 0"},
          {"exec INSERT INTO dk VALUES (1, 'x')", "ORA-00001"},
          {"exec ALTER SESSION SET CONSTRAINTS = DEFAULT", "ok 0"},
          {"exec INSERT INTO dk VALUES (2, 'y')", "ok 1"},
          {"error COMMIT", dup}},
         {{"1", "a"}, {"2", "b"}}},
    };
    for (const DeferredCase &c : cases) {
        SCOPED_TRACE(c.lines.front().first);
        fill();
        expectLines(*a, c.lines);
        EXPECT_EQ(readBack("SELECT id, v FROM dk ORDER BY id, v"), c.after);
    }
    // Its index is not unique, as a deferrable key's is.
    EXPECT_EQ(readBack("SELECT uniqueness FROM user_indexes WHERE index_name = 'DK_PK'"), Rows{{"NONUNIQUE"}});
}

// DI: a unique key DEFERRABLE INITIALLY IMMEDIATE: checked as each
// statement ends, deferred on request.
TEST_P(StatementEndKeys, DeferrableKeyIsCheckedAtStatementEndUntilDeferred)
{
    exec(*a_, "CREATE TABLE di (id NUMBER CONSTRAINT di_u UNIQUE DEFERRABLE INITIALLY IMMEDIATE)");
    run({"INSERT INTO di SELECT level FROM dual CONNECT BY level <= 5"});
    auto a = otherSession();
    expectLines(*a, {{"exec INSERT INTO di VALUES (3)", "ORA-00001"},
                     {"exec UPDATE di SET id = id + 1", "ok 5"},
                     {"exec SET CONSTRAINT di_u DEFERRED", "ok 0"},
                     {"exec INSERT INTO di VALUES (4)", "ok 1"},
                     {"error COMMIT", "ORA-02091: transaction rolled back | ORA-00001: unique constraint (SCOTT.DI_U) "
                                      "violated"}});
    EXPECT_EQ(readBack("SELECT MIN(id) || '-' || MAX(id) || '/' || COUNT(*) FROM di"), Rows{{"1-5/5"}});
    // Deferred only for the transaction: the next one checks at once.
    expectLines(*a, {{"exec SET CONSTRAINT di_u DEFERRED", "ok 0"}, {"commit", "ok"},
                     {"exec INSERT INTO di VALUES (4)", "ORA-00001"}, {"rollback", "ok"}});
}

// DC references DP with a foreign key DEFERRABLE INITIALLY DEFERRED; DP
// holds 5, DC (1, 5).
TEST_P(StatementEndKeys, DeferredForeignKeyIsCheckedAtCommit)
{
    exec(*a_, "CREATE TABLE dp (id NUMBER PRIMARY KEY)");
    exec(*a_, "CREATE TABLE dc (id NUMBER, p NUMBER CONSTRAINT dc_p REFERENCES dp DEFERRABLE INITIALLY DEFERRED)");
    auto a = otherSession();
    const std::string orphan =
        "ORA-02091: transaction rolled back | ORA-02291: integrity constraint (SCOTT.DC_P) violated - parent key not "
        "found";
    const std::string parentGone =
        "ORA-02091: transaction rolled back | ORA-02292: integrity constraint (SCOTT.DC_P) violated - child record "
        "found";
    struct DeferredCase {
        std::vector<std::pair<std::string, std::string>> lines;
        Rows after; // "p<id>" and "c<id>><parent>"
    };
    const DeferredCase cases[] = {
        {{{"exec INSERT INTO dc VALUES (2, 7)", "ok 1"}, {"exec INSERT INTO dp VALUES (7)", "ok 1"}, {"error COMMIT", "ok"}},
         {{"c1>5"}, {"c2>7"}, {"p5"}, {"p7"}}},
        {{{"exec INSERT INTO dc VALUES (2, 8)", "ok 1"}, {"error COMMIT", orphan}}, {{"c1>5"}, {"p5"}}},
        {{{"exec DELETE FROM dp WHERE id = 5", "ok 1"}, {"error COMMIT", parentGone}}, {{"c1>5"}, {"p5"}}},
        {{{"exec UPDATE dp SET id = 6", "ok 1"}, {"exec UPDATE dc SET p = 6", "ok 1"}, {"error COMMIT", "ok"}},
         {{"c1>6"}, {"p6"}}},
        {{{"exec INSERT INTO dc VALUES (2, 8)", "ok 1"},
          {"error SET CONSTRAINTS ALL IMMEDIATE",
           "ORA-02291: integrity constraint (SCOTT.DC_P) violated - parent key not found"},
          {"exec INSERT INTO dp VALUES (8)", "ok 1"},
          {"exec SET CONSTRAINTS dc_p IMMEDIATE", "ok 0"},
          {"exec INSERT INTO dc VALUES (3, 9)", "ORA-02291"},
          {"error COMMIT", "ok"}},
         {{"c1>5"}, {"c2>8"}, {"p5"}, {"p8"}}},
    };
    for (const DeferredCase &c : cases) {
        SCOPED_TRACE(c.lines.front().first);
        run({"DELETE FROM dc", "DELETE FROM dp", "INSERT INTO dp VALUES (5)", "INSERT INTO dc VALUES (1, 5)"});
        expectLines(*a, c.lines);
        EXPECT_EQ(readBack("SELECT 'p' || id FROM dp UNION ALL SELECT 'c' || id || '>' || p FROM dc ORDER BY 1"),
                  c.after);
    }
}

// Foreign keys that are deferrable but start immediate, and a foreign key
// (not deferrable) to a deferrable key: each checked as its statement ends.
TEST_P(StatementEndKeys, ForeignKeysToAndOfDeferrableKeysAreCheckedAtStatementEnd)
{
    exec(*a_, "CREATE TABLE dp (id NUMBER CONSTRAINT dp_pk PRIMARY KEY DEFERRABLE)");
    exec(*a_, "CREATE TABLE dc (id NUMBER, p NUMBER CONSTRAINT dc_p REFERENCES dp)");
    exec(*a_, "CREATE TABLE dd (id NUMBER, p NUMBER CONSTRAINT dd_p REFERENCES dp ON DELETE CASCADE DEFERRABLE)");
    run({"INSERT INTO dp VALUES (5)", "INSERT INTO dp VALUES (6)", "INSERT INTO dc VALUES (1, 5)",
         "INSERT INTO dd VALUES (2, 6)"});
    auto a = otherSession();
    expectLines(*a, {{"exec INSERT INTO dc VALUES (3, 9)", "ORA-02291"},
                     {"exec INSERT INTO dd VALUES (3, 9)", "ORA-02291"},
                     {"exec DELETE FROM dp WHERE id = 5", "ORA-02292"},
                     {"exec UPDATE dp SET id = 7 WHERE id = 5", "ORA-02292"},
                     // Keys swapped: each child still has its parent when the statement ends.
                     {"exec UPDATE dp SET id = 11 - id", "ok 2"},
                     {"exec DELETE FROM dp WHERE id = 6", "ok 1"},
                     {"query SELECT COUNT(*) FROM dd", "0;"},
                     {"exec SET CONSTRAINT dc_p DEFERRED", "ORA-02447"},
                     {"exec SET CONSTRAINTS ALL DEFERRED", "ok 0"},
                     {"exec INSERT INTO dd VALUES (4, 9)", "ok 1"},
                     {"exec INSERT INTO dc VALUES (4, 9)", "ORA-02291"},
                     {"error COMMIT", "ORA-02091: transaction rolled back | ORA-02291: integrity constraint "
                                      "(SCOTT.DD_P) violated - parent key not found"}});
    EXPECT_EQ(readBack("SELECT 'p' || id FROM dp UNION ALL SELECT 'c' || id || '>' || p FROM dc UNION ALL SELECT 'd' "
                       "|| id || '>' || p FROM dd ORDER BY 1"),
              (Rows{{"c1>5"}, {"d2>6"}, {"p5"}, {"p6"}}));
}

// A check DEFERRABLE INITIALLY IMMEDIATE, deferred and made immediate again.
TEST_P(StatementEndKeys, DeferrableCheckFollowsItsMode)
{
    exec(*a_, "CREATE TABLE dx (x NUMBER CONSTRAINT dx_pos CHECK (x > 0) DEFERRABLE INITIALLY IMMEDIATE)");
    auto a = otherSession();
    expectLines(*a, {{"exec INSERT INTO dx VALUES (-1)", "ORA-02290"},
                     {"exec SET CONSTRAINT dx_pos DEFERRED", "ok 0"},
                     {"exec INSERT INTO dx VALUES (-1)", "ok 1"},
                     {"error SET CONSTRAINT dx_pos IMMEDIATE", "ORA-02290: check constraint (SCOTT.DX_POS) violated"},
                     {"exec INSERT INTO dx VALUES (2)", "ok 1"},
                     {"error COMMIT", "ORA-02091: transaction rolled back | ORA-02290: check constraint (SCOTT.DX_POS) "
                                      "violated"}});
    EXPECT_EQ(readBack("SELECT COUNT(*) FROM dx"), Rows{{"0"}});
}

// What SET CONSTRAINTS and the constraint clauses refuse.
TEST_P(StatementEndKeys, ConstraintModesRefuseWhatCannotBeDeferred)
{
    exec(*a_, "CREATE TABLE nd (id NUMBER CONSTRAINT nd_pk PRIMARY KEY)");
    auto a = otherSession();
    expectLines(*a, {{"exec SET CONSTRAINT nd_pk DEFERRED", "ORA-02447"},
                     {"exec SET CONSTRAINT nd_pk IMMEDIATE", "ok 0"},
                     {"exec SET CONSTRAINTS no_such_one IMMEDIATE", "ORA-02448"},
                     {"exec SET CONSTRAINTS ALL DEFERRED", "ok 0"},
                     {"exec INSERT INTO nd VALUES (1)", "ok 1"},
                     {"exec INSERT INTO nd VALUES (1)", "ORA-00001"},
                     {"exec ALTER SESSION SET CONSTRAINTS = LATER", "ORA-00922"},
                     {"rollback", "ok"},
                     {"exec CREATE TABLE nd2 (id NUMBER PRIMARY KEY NOT DEFERRABLE INITIALLY DEFERRED)", "ORA-02447"}});
    // INITIALLY DEFERRED alone makes it deferrable.
    exec(*a_, "CREATE TABLE nd3 (id NUMBER CONSTRAINT nd3_pk PRIMARY KEY INITIALLY DEFERRED)");
    EXPECT_EQ(readBack("SELECT deferrable, deferred FROM user_constraints WHERE constraint_name = 'ND3_PK'"),
              (Rows{{"DEFERRABLE", "DEFERRED"}}));
}

// Another transaction's key of a deferrable key in immediate mode: waited
// for as the key SQLite holds unique would be.
TEST_P(StatementEndKeys, DeferrableKeyWaitsForAnotherTransactionsKey)
{
    exec(*a_, "CREATE TABLE di (id NUMBER CONSTRAINT di_u UNIQUE DEFERRABLE)");
    auto a = otherSession(), b = otherSession();
    for (const char *end : {"rollback", "commit"}) {
        SCOPED_TRACE(end);
        run({"DELETE FROM di", "INSERT INTO di VALUES (1)"});
        ASSERT_EQ(b->ask("exec INSERT INTO di VALUES (2)"), "ok 1");
        a->send("exec INSERT INTO di VALUES (2)");
        ASSERT_TRUE(awaitWaiter());
        EXPECT_EQ(b->ask(end), "ok");
        EXPECT_EQ(a->answer(), std::string(end) == "rollback" ? "ok 1" : "ORA-00001");
        EXPECT_EQ(a->ask("commit"), "ok");
        EXPECT_EQ(readBack("SELECT COUNT(*), COUNT(DISTINCT id) FROM di"), (Rows{{"2", "2"}}));
    }
}

} // namespace

namespace {

// The same checks in one session, in either locking model, and on a global
// temporary table's rows (the session's own).
class OneSessionKeys : public SimTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->setRowLocking(GetParam());
        s_ = scott();
    }
    std::unique_ptr<vnsim::Session> s_;
};

INSTANTIATE_TEST_SUITE_P(Locking, OneSessionKeys, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "RowLocks" : "SerialisedWriters";
                         });

TEST_P(OneSessionKeys, KeysHoldAsStatementsEndAndAtCommit)
{
    struct Step {
        const char *sql;
        int code;
    };
    const Step steps[] = {
        {"CREATE TABLE sh (id NUMBER PRIMARY KEY)", 0},
        {"INSERT INTO sh SELECT level FROM dual CONNECT BY level <= 50", 0},
        {"UPDATE sh SET id = id + 1", 0},
        {"UPDATE sh SET id = 2", 1},
        {"CREATE TABLE dk (id NUMBER CONSTRAINT dk_pk PRIMARY KEY DEFERRABLE INITIALLY DEFERRED)", 0},
        {"CREATE TABLE dc (p NUMBER CONSTRAINT dc_p REFERENCES dk)", 0},
        {"INSERT INTO dk VALUES (1)", 0},
        {"INSERT INTO dk VALUES (1)", 0},
        {"INSERT INTO dc VALUES (2)", 2291},
        {"SET CONSTRAINTS ALL IMMEDIATE", 1},
        {"DELETE FROM dk WHERE ROWNUM = 1", 0},
        {"SET CONSTRAINTS ALL IMMEDIATE", 0},
        {"INSERT INTO dk VALUES (1)", 1},
        {"COMMIT", 0},
        {"INSERT INTO dk VALUES (1)", 0},
        {"COMMIT", 2091},
        {"INSERT INTO dc VALUES (1)", 0},
        {"UPDATE dk SET id = id + 1", 2292},
        {"COMMIT", 0},
        {"CREATE GLOBAL TEMPORARY TABLE gk (id NUMBER CONSTRAINT gk_u UNIQUE DEFERRABLE) ON COMMIT PRESERVE ROWS", 0},
        {"INSERT INTO gk VALUES (1)", 0},
        {"INSERT INTO gk VALUES (1)", 1},
        {"SET CONSTRAINT gk_u DEFERRED", 0},
        {"INSERT INTO gk VALUES (1)", 0},
        {"COMMIT", 2091},
        // A temporary table's copy holds its key at the statement's end too.
        {"CREATE GLOBAL TEMPORARY TABLE gs (id NUMBER CONSTRAINT gs_pk PRIMARY KEY) ON COMMIT PRESERVE ROWS", 0},
        {"INSERT INTO gs SELECT level FROM dual CONNECT BY level <= 20", 0},
        {"UPDATE gs SET id = id + 1", 0},
        {"UPDATE gs SET id = 5", 1},
        {"INSERT INTO gs VALUES (21)", 1},
        {"COMMIT", 0},
    };
    for (const Step &step : steps)
        EXPECT_EQ(errorOf(*s_, step.sql), step.code) << step.sql;
    EXPECT_EQ(query(*s_, "SELECT MIN(id), MAX(id), COUNT(*) FROM sh"), (Rows{{"2", "51", "50"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM dk"), Rows{{"1"}});
    // The broken commit took the transaction's rows of the table with it.
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM gk"), Rows{{"0"}});
    EXPECT_EQ(query(*s_, "SELECT MIN(id), MAX(id), COUNT(*) FROM gs"), (Rows{{"2", "21", "20"}}));
    std::string message;
    EXPECT_EQ(errorOf(*s_, "UPDATE gs SET id = 7", &message), 1);
    EXPECT_NE(message.find("SCOTT.GS_PK"), std::string::npos) << message;
}

} // namespace
