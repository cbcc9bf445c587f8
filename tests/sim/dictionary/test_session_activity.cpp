// What the session views show of other sessions' work: V$SESSION's
// command, status and statement (found again in V$SQL and V$SQLTEXT, which
// adds up what the executions took), the
// open cursors of V$OPEN_CURSOR with the objects of V$ACCESS, and a killed
// session from KILLED to gone.
#include "session_threads.h"

using namespace vnsimtest;

namespace {

class SessionActivityTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->exec("SYS", "CREATE TABLE scott.emp (empno NUMBER PRIMARY KEY, ename VARCHAR2(30))");
        inst_->exec("SYS", "INSERT INTO scott.emp VALUES (1, 'KING')");
        inst_->exec("SYS", "CREATE PUBLIC SYNONYM emp FOR scott.emp");
        watcher_ = dba();
    }
    void TearDown() override
    {
        watcher_.reset();
        SimTest::TearDown();
    }
    std::string sidOf(vnsim::Session &s) { return std::to_string(s.sid()); }
    // The session's statement as the cursor page reads it: V$SESSION's
    // address and hash value, the text pieces of V$SQLTEXT joined in order.
    std::string statementOf(vnsim::Session &s)
    {
        Rows pieces = query(*watcher_, "SELECT t.sql_text FROM v$session s, v$sqltext t WHERE s.sid = " + sidOf(s) +
                                           " AND t.address = s.sql_address AND t.hash_value = s.sql_hash_value "
                                           "ORDER BY t.piece");
        std::string text;
        for (const auto &p : pieces)
            text += p[0];
        return text;
    }
    std::unique_ptr<vnsim::Session> watcher_;
};

struct CommandCase {
    const char *sql;
    int command;
};
void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << c.sql;
}

class SessionCommandTest : public SessionActivityTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(SessionCommandTest, CommandAndStatementFollowTheLastStatement)
{
    auto s = scott();
    const CommandCase &c = GetParam();
    exec(*s, c.sql);
    EXPECT_EQ(query(*watcher_, "SELECT command, status FROM v$session WHERE sid = " + sidOf(*s)),
              (Rows{{std::to_string(c.command), "INACTIVE"}}));
    EXPECT_EQ(statementOf(*s), c.sql);
    EXPECT_EQ(query(*watcher_, "SELECT q.command_type FROM v$session s, v$sql q WHERE s.sid = " + sidOf(*s) +
                                   " AND q.hash_value = s.sql_hash_value AND q.address = s.sql_address"),
              (Rows{{std::to_string(c.command)}}));
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SessionCommandTest,
    ::testing::Values(CommandCase{"SELECT ename FROM emp", 3}, CommandCase{"INSERT INTO emp VALUES (2, 'BLAKE')", 2},
                      CommandCase{"UPDATE emp SET ename = 'X' WHERE empno = 1", 6},
                      CommandCase{"DELETE FROM emp WHERE empno = 1", 7},
                      CommandCase{"BEGIN NULL; END;", 47}, CommandCase{"CREATE TABLE t1 (n NUMBER)", 1},
                      CommandCase{"CREATE OR REPLACE VIEW v1 AS SELECT 1 n FROM dual", 21},
                      CommandCase{"CREATE UNIQUE INDEX i1 ON emp (ename)", 9},
                      CommandCase{"ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'", 42},
                      CommandCase{"LOCK TABLE emp IN SHARE MODE", 26},
                      CommandCase{"CREATE OR REPLACE PACKAGE p AS END;", 94}),
    [](const ::testing::TestParamInfo<CommandCase> &info) { return "Case" + std::to_string(info.index); });

TEST_F(SessionActivityTest, TheWatchingSessionIsActiveAndOthersAreNot)
{
    auto s = scott();
    EXPECT_EQ(query(*watcher_, "SELECT sid, status, command FROM v$session WHERE sid IN (" + sidOf(*watcher_) + ", " +
                                   sidOf(*s) + ") ORDER BY CASE sid WHEN " + sidOf(*watcher_) + " THEN 0 ELSE 1 END"),
              (Rows{{sidOf(*watcher_), "ACTIVE", "3"}, {sidOf(*s), "INACTIVE", "0"}}));
    // A session that ran nothing points at no statement.
    EXPECT_EQ(query(*watcher_, "SELECT sql_hash_value, sql_id FROM v$session WHERE sid = " + sidOf(*s)),
              (Rows{{"0", "<null>"}}));
}

// LAST_CALL_ET: the seconds since an idle session's last call ended, or
// since an active one's call began; a session that made no call yet counts
// from its logon.
TEST_F(SessionActivityTest, LastCallCountsFromTheLastCallsStartOrEnd)
{
    struct RealClockAgain {
        ~RealClockAgain() { vnsim::setClock(""); }
    } realClock;
    vnsim::setClock("2024-05-01 10:00:00");
    auto s = scott();
    auto lastCall = [&](vnsim::Session &of) {
        return query(*watcher_, "SELECT status, last_call_et FROM v$session WHERE sid = " + sidOf(of))[0];
    };
    EXPECT_EQ(lastCall(*s), (std::vector<std::string>{"INACTIVE", "0"}));
    vnsim::clockAdvance(40);
    EXPECT_EQ(lastCall(*s), (std::vector<std::string>{"INACTIVE", "40"}));
    query(*s, "SELECT * FROM emp");
    vnsim::clockAdvance(25);
    EXPECT_EQ(lastCall(*s), (std::vector<std::string>{"INACTIVE", "25"}));
    // The reader's own call began just now; one in a call counts from its start.
    EXPECT_EQ(lastCall(*watcher_), (std::vector<std::string>{"ACTIVE", "0"}));
    {
        auto open = s->prepare("SELECT * FROM emp");
        open->execute({});
        vnsim::clockAdvance(7);
        EXPECT_EQ(lastCall(*s), (std::vector<std::string>{"INACTIVE", "7"}));
    }
    auto other = dba();
    vnsim::clockAdvance(3);
    EXPECT_EQ(query(*other, "SELECT last_call_et FROM v$session WHERE sid = " + sidOf(*s)), Rows{{"10"}});
    // A call that waits for another session's lock counts from its start.
    exec(*s, "UPDATE emp SET ename = 'QUEEN' WHERE empno = 1");
    auto blocked = userWith("clerk", "CREATE SESSION, UPDATE ANY TABLE, SELECT ANY TABLE");
    PendingStatement update = startStatement(*blocked, "UPDATE scott.emp SET ename = 'JACK' WHERE empno = 1");
    ASSERT_TRUE(awaitLockWait(*watcher_, *blocked));
    vnsim::clockAdvance(12);
    EXPECT_EQ(lastCall(*blocked), (std::vector<std::string>{"ACTIVE", "12"}));
    exec(*s, "COMMIT");
    EXPECT_EQ(update.get(), 0);
    vnsim::clockAdvance(2);
    EXPECT_EQ(lastCall(*blocked), (std::vector<std::string>{"INACTIVE", "2"}));
}

// A transaction shows from its first change to its end: its id as its TX
// lock and its locked objects give it, its session (SES_ADDR, and TADDR on
// the session's side) and a record of undo for each row it changed.
TEST_F(SessionActivityTest, TransactionsFromTheirFirstChangeToTheirEnd)
{
    auto s = scott();
    const std::string sid = sidOf(*s);
    const std::string mine = "SELECT t.xidusn, t.xidslot, t.xidsqn, t.status, t.used_urec FROM v$transaction t, "
                             "v$session s WHERE t.ses_addr = s.saddr AND s.sid = " + sid;
    const std::string taddr = "SELECT COUNT(*) FROM v$session s, v$transaction t WHERE s.taddr = t.addr AND "
                              "s.sid = " + sid;
    // A table lock alone begins no transaction.
    exec(*s, "LOCK TABLE emp IN EXCLUSIVE MODE");
    EXPECT_EQ(query(*watcher_, mine), Rows{});
    EXPECT_EQ(query(*watcher_, "SELECT xidusn, xidslot, xidsqn, locked_mode FROM v$locked_object WHERE session_id = " +
                                   sid),
              (Rows{{"0", "0", "0", "6"}}));
    exec(*s, "ROLLBACK");
    EXPECT_EQ(query(*watcher_, "SELECT COUNT(*) FROM v$session WHERE taddr IS NOT NULL AND sid = " + sid),
              Rows{{"0"}});
    exec(*s, "CREATE TABLE t (n NUMBER, note VARCHAR2(20))");
    exec(*s, "INSERT INTO t SELECT level, 'x' FROM dual CONNECT BY level <= 100");
    const Rows tx = query(*watcher_, "SELECT TRUNC(id1 / 65536), MOD(id1, 65536), id2 FROM v$lock WHERE type = "
                                     "'TX' AND lmode = 6 AND sid = " + sid);
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(query(*watcher_, mine), (Rows{{tx[0][0], tx[0][1], tx[0][2], "ACTIVE", "100"}}));
    EXPECT_EQ(query(*watcher_, "SELECT COUNT(*) FROM v$locked_object o, v$transaction t WHERE o.xidusn = t.xidusn "
                               "AND o.xidslot = t.xidslot AND o.xidsqn = t.xidsqn AND o.session_id = " + sid),
              Rows{{"1"}});
    EXPECT_EQ(query(*watcher_, taddr), Rows{{"1"}});
    EXPECT_EQ(query(*watcher_, "SELECT COUNT(*) FROM v$transaction WHERE start_time = TO_CHAR(start_date, "
                               "'MM/DD/YY HH24:MI:SS') AND start_date <= SYSDATE AND used_ublk > 0"),
              Rows{{"1"}});
    exec(*s, "UPDATE t SET note = 'y' WHERE n <= 10");
    exec(*s, "DELETE FROM t WHERE n > 95");
    EXPECT_EQ(query(*watcher_, "SELECT used_urec FROM v$transaction t, v$session s WHERE t.ses_addr = s.saddr AND "
                               "s.sid = " + sid),
              Rows{{"115"}});
    // Another session's transaction is another row.
    exec(*watcher_, "UPDATE scott.emp SET ename = 'QUEEN'");
    EXPECT_EQ(query(*watcher_, "SELECT COUNT(DISTINCT xidusn || '.' || xidslot || '.' || xidsqn) FROM v$transaction"),
              Rows{{"2"}});
    exec(*watcher_, "ROLLBACK");
    exec(*s, "ROLLBACK");
    EXPECT_EQ(query(*watcher_, "SELECT COUNT(*) FROM v$transaction"), Rows{{"0"}});
    EXPECT_EQ(query(*watcher_, taddr), Rows{{"0"}});
    auto plain = userWith("plain");
    EXPECT_EQ(errorOf(*plain, "SELECT * FROM v$transaction"), 942);
}

// The shared area's columns tools read: the optimizer mode the instance
// runs statements under, the sessions executing a statement now (the
// reading query is one), one version a text, loaded once.
TEST_F(SessionActivityTest, SharedAreaModeVersionsAndExecutingSessions)
{
    auto s = scott();
    query(*s, "SELECT ename FROM emp");
    const Rows mode = query(*watcher_, "SELECT UPPER(value) FROM v$parameter WHERE name = 'optimizer_mode'");
    ASSERT_EQ(mode.size(), 1u);
    EXPECT_EQ(query(*watcher_, "SELECT optimizer_mode, users_executing, DECODE(last_load_time, first_load_time, "
                               "'same', 'differs') FROM v$sql WHERE sql_text = 'SELECT ename FROM emp'"),
              (Rows{{mode[0][0], "0", "same"}}));
    const std::string reading = "SELECT users_executing, version_count FROM v$sqlarea WHERE sql_text LIKE "
                                "'SELECT users_executing, version_count FROM v$sqlarea%'";
    EXPECT_EQ(query(*watcher_, reading), (Rows{{"1", "1"}}));
}

TEST_F(SessionActivityTest, TextPiecesKeepCharactersWholeAndNewlinesOnlyWhereAsked)
{
    auto s = scott();
    // 70 characters of three bytes each: pieces of at most 64 bytes.
    std::string name;
    for (int i = 0; i < 70; ++i)
        name += "漢";
    const std::string sql = "SELECT '" + name + "'\nFROM dual";
    query(*s, sql);
    std::string flat = sql;
    flat[flat.find('\n')] = ' ';
    EXPECT_EQ(statementOf(*s), flat);
    Rows pieces = query(*watcher_, "SELECT t.sql_text FROM v$session s, v$sqltext_with_newlines t WHERE s.sid = " +
                                       sidOf(*s) + " AND t.hash_value = s.sql_hash_value ORDER BY t.piece");
    std::string joined;
    for (const auto &p : pieces) {
        EXPECT_LE(p[0].size(), 64u);
        joined += p[0];
    }
    EXPECT_EQ(joined, sql);
    EXPECT_GE(pieces.size(), 4u);
}

TEST_F(SessionActivityTest, OpenCursorsAndTheObjectsTheyUseLastUntilFreed)
{
    auto s = scott();
    auto seq = s->prepare("CREATE SEQUENCE s1");
    seq->execute({});
    auto cursor = s->prepare("SELECT e.ename, s1.NEXTVAL FROM emp e");
    cursor->execute({});
    const std::string open = "SELECT sql_text FROM v$open_cursor WHERE sid = " + sidOf(*s) + " ORDER BY sql_text";
    EXPECT_EQ(query(*watcher_, open), (Rows{{"CREATE SEQUENCE s1"}, {"SELECT e.ename, s1.NEXTVAL FROM emp e"}}));
    // The synonym leads to the table; both are in use.
    EXPECT_EQ(query(*watcher_, "SELECT owner, object, type FROM v$access WHERE sid = " + sidOf(*s) +
                                   " ORDER BY owner, object"),
              (Rows{{"SCOTT", "EMP", "TABLE"}, {"SCOTT", "S1", "SEQUENCE"}}));
    EXPECT_EQ(query(*watcher_, "SELECT COUNT(*) FROM v$open_cursor o, v$sqltext t WHERE o.sid = " + sidOf(*s) +
                                   " AND o.address = t.address AND o.hash_value = t.hash_value"),
              (Rows{{"2"}}));
    cursor.reset();
    EXPECT_EQ(query(*watcher_, open), (Rows{{"CREATE SEQUENCE s1"}}));
    EXPECT_EQ(query(*watcher_, "SELECT COUNT(*) FROM v$access WHERE sid = " + sidOf(*s)), (Rows{{"0"}}));
}

TEST_F(SessionActivityTest, SharedAreaCountsParsesAndExecutionsOfOneText)
{
    auto a = scott();
    auto b = scott();
    const std::string sql = "UPDATE emp SET ename = 'KING' WHERE empno = 1";
    exec(*a, sql);
    exec(*a, sql);
    a->commit();
    exec(*b, sql);
    b->commit();
    EXPECT_EQ(query(*watcher_, "SELECT parse_calls, executions, rows_processed FROM v$sql WHERE sql_text = '" +
                                   std::string("UPDATE emp SET ename = ''KING'' WHERE empno = 1") + "'"),
              (Rows{{"3", "3", "3"}}));
}

// What a statement's executions took adds up in its entry: CPU and clock
// time in microseconds, blocks got; another statement's entry is its own.
TEST_F(SessionActivityTest, SharedAreaAddsUpTheCostOfTheExecutions)
{
    auto a = scott();
    exec(*a, "CREATE TABLE work (n NUMBER, t VARCHAR2(40))");
    const std::string fill = "INSERT INTO work SELECT level, RPAD('x', 40, 'y') FROM dual CONNECT BY level <= 3000";
    exec(*a, fill);
    exec(*a, fill);
    a->commit();
    const std::string where = " FROM v$sql WHERE sql_text = 'INSERT INTO work SELECT level, RPAD(''x'', 40, ''y'') "
                              "FROM dual CONNECT BY level <= 3000'";
    const Rows once = query(*watcher_, "SELECT executions, rows_processed, cpu_time, elapsed_time, buffer_gets" + where);
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(once[0][0], "2");
    EXPECT_EQ(once[0][1], "6000");
    EXPECT_GT(std::stoll(once[0][2]), 0);
    EXPECT_GT(std::stoll(once[0][3]), 0);
    EXPECT_GT(std::stoll(once[0][4]), 0);
    // A third run adds to the figures.
    exec(*a, fill);
    a->commit();
    const Rows thrice = query(*watcher_, "SELECT executions, cpu_time, elapsed_time" + where);
    EXPECT_EQ(thrice[0][0], "3");
    EXPECT_GT(std::stoll(thrice[0][2]), std::stoll(once[0][3]));
    EXPECT_GE(std::stoll(thrice[0][1]), std::stoll(once[0][2]));
    EXPECT_EQ(query(*watcher_, "SELECT COUNT(*) FROM v$sqlarea WHERE cpu_time IS NULL OR elapsed_time IS NULL"),
              (Rows{{"0"}}));
}

// A query's entry counts what its fetches did too: the rows fetched in
// every session, the blocks got reading them, and their time.
TEST_F(SessionActivityTest, QueriesCountTheRowsTheirFetchesReturnedAndTheirGets)
{
    auto a = scott();
    auto b = scott();
    exec(*a, "CREATE TABLE work (n NUMBER)");
    exec(*a, "INSERT INTO work SELECT level FROM dual CONNECT BY level <= 200");
    a->commit();
    const struct {
        std::string sql;
        int runs;
        std::string executions, rows;
    } cases[] = {{"SELECT COUNT(*) FROM work", 9, "9", "9"},
                 {"SELECT n FROM work WHERE n <= 30", 2, "2", "60"},
                 {"SELECT n FROM work WHERE n < 0", 3, "3", "0"}};
    for (const auto &c : cases)
        for (int i = 0; i < c.runs; ++i)
            query(i % 2 ? *b : *a, c.sql);
    for (const auto &c : cases) {
        const Rows r = query(
            *watcher_, "SELECT executions, rows_processed, buffer_gets, elapsed_time FROM v$sql "
                       "WHERE sql_text = '" +
                           c.sql + "'");
        ASSERT_EQ(r.size(), 1u) << c.sql;
        EXPECT_EQ(r[0][0], c.executions) << c.sql;
        EXPECT_EQ(r[0][1], c.rows) << c.sql;
        EXPECT_GE(std::stoll(r[0][2]), 200LL * c.runs) << c.sql << ": every row read is a get";
        EXPECT_GT(std::stoll(r[0][3]), 0) << c.sql;
    }
}

TEST_F(SessionActivityTest, AKilledIdleSessionShowsKilledThenGetsOra28AndIsGone)
{
    auto victim = scott();
    query(*victim, "SELECT 1 FROM dual");
    const std::string who = sidOf(*victim) + "," + std::to_string(victim->serial());
    EXPECT_EQ(errorOf(*watcher_, "ALTER SYSTEM KILL SESSION '" + who + "' IMMEDIATE"), 0);
    const std::string status = "SELECT status FROM v$session WHERE sid = " + sidOf(*victim);
    EXPECT_EQ(query(*watcher_, status), (Rows{{"KILLED"}}));
    EXPECT_EQ(errorOf(*victim, "SELECT 1 FROM dual"), 28);
    EXPECT_EQ(query(*watcher_, status), Rows{});
    EXPECT_NE(errorOf(*victim, "SELECT 1 FROM dual"), 0);
    EXPECT_THROW(victim->commit(), vnsim::OraError);
}

// A session that has logged off is gone from V$SESSION at once, also while
// its client has yet to let go of what it holds of it.
TEST_F(SessionActivityTest, ALoggedOffSessionIsGoneAtOnce)
{
    auto s = scott();
    const std::string count = "SELECT COUNT(*) FROM v$session WHERE sid = " + sidOf(*s);
    EXPECT_EQ(query(*watcher_, count), (Rows{{"1"}}));
    s->end();
    EXPECT_EQ(query(*watcher_, count), (Rows{{"0"}}));
}

TEST_F(SessionActivityTest, KillNeedsTheSystemPrivilege)
{
    auto victim = scott();
    auto other = scott();
    EXPECT_EQ(errorOf(*other, "ALTER SYSTEM KILL SESSION '" + sidOf(*victim) + "," +
                                  std::to_string(victim->serial()) + "'"),
              1031);
    EXPECT_EQ(errorOf(*victim, "SELECT 1 FROM dual"), 0);
}

} // namespace
