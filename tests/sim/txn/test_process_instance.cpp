// The processes of one database file as the sessions of one instance: the
// job queue runs a due job once whichever process looks first, a job whose
// process was killed is free again, and the session and lock views and the
// session kill reach every process.
#include "eventually.h"
#include "peer_process.h"
#include "sim_fixture.h"

#include "engine/instance/instance.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace vnsimtest;

namespace {

class ProcessInstanceTest : public TwoProcessTest {
protected:
    void SetUp() override
    {
        TwoProcessTest::SetUp();
        inst_->exec("SYS", "CREATE USER dba1 IDENTIFIED BY p");
        inst_->exec("SYS", "GRANT DBA TO dba1");
        exec(*a_, "CREATE TABLE ticks (job NUMBER, at DATE)");
        queue().setPollInterval(std::chrono::milliseconds(20));
        dba_ = vnsim::Session::logon(inst_, "dba1", "p");
    }
    void TearDown() override
    {
        vnsim::setClock("");
        dba_.reset();
        TwoProcessTest::TearDown();
    }
    vnsim::JobQueue &queue() { return std::static_pointer_cast<vnsim::InstanceImpl>(inst_)->jobs(); }

    static std::string submit(vnsim::Session &s, const std::string &what, const std::string &interval,
                              bool commit = true)
    {
        vnsim::Value job;
        vnsim::Value w = txt(what), i = txt(interval);
        auto st = s.prepare("BEGIN DBMS_JOB.SUBMIT(:j, :w, SYSDATE, :i); END;");
        st->execute({&job, &w, &i});
        if (commit)
            s.commit();
        return job.text;
    }
    std::string one(const std::string &sql) { return query(*dba_, sql).at(0).at(0); }
    bool running(const std::string &job) { return one("SELECT COUNT(*) FROM dba_jobs_running WHERE job = " + job) == "1"; }

    std::unique_ptr<vnsim::Session> dba_;
};

// "sid,serial#" and the SID alone.
struct Sid {
    std::string spec, sid;
    explicit Sid(const std::string &s) : spec(s), sid(s.substr(0, s.find(','))) {}
};

TEST_F(ProcessInstanceTest, DueRepeatingJobRunsOnceWhicheverProcessTakesIt)
{
    Peer peer(dir_, alias_);
    EXPECT_EQ(peer.ask("poll 20"), "ok");
    // Due together: while one process runs the long job, the other runs the
    // short ones, which the first still has in the list it read.
    submit(*a_, "INSERT INTO ticks VALUES (job, SYSDATE); DBMS_LOCK.SLEEP(1);", "SYSDATE + 1", false);
    for (int i = 0; i < 3; ++i)
        submit(*a_, "INSERT INTO ticks VALUES (job, SYSDATE);", "SYSDATE + 1", false);
    a_->commit();
    ASSERT_TRUE(eventually([&] {
        return one("SELECT COUNT(DISTINCT job) FROM scott.ticks") == "4" &&
               one("SELECT COUNT(*) FROM dba_jobs WHERE this_date IS NOT NULL OR next_date <= SYSDATE") == "0";
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // more turns of both queues
    EXPECT_EQ(query(*dba_, "SELECT job, COUNT(*) FROM scott.ticks GROUP BY job HAVING COUNT(*) > 1"), Rows{});
    EXPECT_EQ(one("SELECT COUNT(*) FROM scott.ticks"), "4");
    EXPECT_EQ(one("SELECT COUNT(*) FROM dba_jobs WHERE failures > 0 OR last_date IS NULL"), "0");
}

TEST_F(ProcessInstanceTest, JobOfAKilledProcessIsFreedCountedAsFailedAndRunsAgain)
{
    queue().setProcesses(0); // the peer takes it
    auto peer = std::make_unique<Peer>(dir_, alias_);
    EXPECT_EQ(peer->ask("poll 20"), "ok");
    // The first run writes its tick and hangs; a later one only writes.
    const std::string job =
        submit(*a_,
               "DECLARE n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM ticks; INSERT INTO ticks VALUES (job, SYSDATE); "
               "IF n = 0 THEN COMMIT; DBMS_LOCK.SLEEP(600); END IF; END;",
               "SYSDATE + 1");
    ASSERT_TRUE(eventually([&] { return running(job) && one("SELECT COUNT(*) FROM scott.ticks") == "1"; }));
    // The job's session is the other process's, seen from here.
    const std::string sid = one("SELECT sid FROM dba_jobs_running");
    EXPECT_EQ(one("SELECT COUNT(*) FROM v$session WHERE sid = " + sid), "1");

    peer->kill9();
    // Freed at once: no longer running, its session gone.
    EXPECT_FALSE(running(job));
    EXPECT_EQ(query(*dba_, "SELECT this_date, this_sec FROM dba_jobs WHERE job = " + job), (Rows{{"<null>", "<null>"}}));
    EXPECT_EQ(one("SELECT COUNT(*) FROM v$session WHERE sid = " + sid), "0");
    // The queue here writes the lost run off as a failure: tried again a
    // minute later (before the day its interval gives).
    queue().setProcesses(1);
    ASSERT_TRUE(eventually([&] { return one("SELECT failures FROM dba_jobs WHERE job = " + job) == "1"; }));
    EXPECT_EQ(query(*dba_, "SELECT broken, this_date, CASE WHEN next_date > SYSDATE + 50 / 86400 AND next_date <= "
                           "SYSDATE + 60 / 86400 THEN 'a minute on' END FROM dba_jobs WHERE job = " +
                               job),
              (Rows{{"N", "<null>", "a minute on"}}));
    EXPECT_EQ(one("SELECT COUNT(*) FROM scott.ticks"), "1");
    // A minute later it runs again, here, and succeeds.
    vnsim::clockAdvance(90);
    ASSERT_TRUE(eventually([&] { return one("SELECT COUNT(*) FROM scott.ticks") == "2"; }));
    ASSERT_TRUE(eventually([&] {
        return query(*dba_, "SELECT failures, this_date, CASE WHEN next_date > SYSDATE + 0.9 THEN 'tomorrow' END "
                            "FROM dba_jobs WHERE job = " +
                                job) == Rows{{"0", "<null>", "tomorrow"}};
    }));
}

TEST_F(ProcessInstanceTest, RemoveTakesAJobWhoseProcessDiedAndOneThatRuns)
{
    queue().setProcesses(0);
    const std::string sleeper = "DBMS_LOCK.SLEEP(600);";
    {
        Peer peer(dir_, alias_);
        EXPECT_EQ(peer.ask("poll 20"), "ok");
        const std::string job = submit(*a_, sleeper, "SYSDATE + 1");
        ASSERT_TRUE(eventually([&] { return running(job); }));
        peer.kill9();
        exec(*a_, "BEGIN DBMS_JOB.REMOVE(" + job + "); END;");
        a_->commit();
        EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM user_jobs"), Rows{{"0"}});
    }
    // A running job leaves the queue; its run goes on.
    Peer peer(dir_, alias_);
    EXPECT_EQ(peer.ask("poll 20"), "ok");
    const std::string job = submit(*a_, sleeper, "SYSDATE + 1");
    ASSERT_TRUE(eventually([&] { return running(job); }));
    const std::string sid = one("SELECT sid FROM dba_jobs_running");
    exec(*a_, "BEGIN DBMS_JOB.REMOVE(" + job + "); END;");
    a_->commit();
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM user_jobs"), Rows{{"0"}});
    EXPECT_EQ(query(*dba_, "SELECT status FROM v$session WHERE sid = " + sid), Rows{{"ACTIVE"}});
}

TEST_F(ProcessInstanceTest, DbaInAThirdProcessSeesTheOtherTwoWaitingAndKillsTheHolder)
{
    Peer holder(dir_, alias_), waiter(dir_, alias_);
    const Sid h(holder.ask("sid")), w(waiter.ask("sid"));
    ASSERT_NE(h.sid, w.sid);
    const std::string count = "query SELECT COUNT(*) FROM acct";
    EXPECT_EQ(holder.ask(count), "3;");
    EXPECT_EQ(waiter.ask(count), "3;");
    EXPECT_EQ(holder.ask("exec UPDATE acct SET bal = bal + 10 WHERE id = 1"), "ok 1");
    const std::string waiting = "UPDATE acct SET bal = bal + 1 WHERE id = 1";
    waiter.send("exec " + waiting);
    const std::string obj = one("SELECT object_id FROM dba_objects WHERE owner = 'SCOTT' AND object_name = 'ACCT'");
    ASSERT_TRUE(eventually([&] { return one("SELECT COUNT(*) FROM v$session WHERE blocking_session = " + h.sid) == "1"; }));

    const std::string cols = "SELECT username, status, event, row_wait_obj#, blocking_session FROM v$session WHERE sid = ";
    EXPECT_EQ(query(*dba_, cols + h.sid), (Rows{{"SCOTT", "INACTIVE", "SQL*Net message from client", "-1", "<null>"}}));
    EXPECT_EQ(query(*dba_, cols + w.sid),
              (Rows{{"SCOTT", "ACTIVE", "enq: TX - row lock contention", obj, h.sid}}));
    // What the waiter runs is in the instance's shared SQL; a text both ran
    // is one cursor with both executions.
    EXPECT_EQ(query(*dba_, "SELECT q.sql_text FROM v$session s JOIN v$sql q ON q.sql_id = s.sql_id WHERE s.sid = " +
                               w.sid),
              (Rows{{waiting}}));
    EXPECT_EQ(query(*dba_, "SELECT COUNT(*), SUM(executions) FROM v$sql WHERE sql_text = 'SELECT COUNT(*) FROM acct'"),
              (Rows{{"1", "2"}}));

    // The holder's TX lock blocks the waiter's request for it; both hold
    // the table in row-exclusive mode.
    const std::string locks = "SELECT type, lmode, request, block, CASE type WHEN 'TM' THEN id1 END FROM v$lock "
                              "WHERE sid = ";
    EXPECT_EQ(query(*dba_, locks + h.sid + " ORDER BY type"), (Rows{{"TM", "3", "0", "0", obj}, {"TX", "6", "0", "1", "<null>"}}));
    EXPECT_EQ(query(*dba_, locks + w.sid + " AND type = 'TX'"), (Rows{{"TX", "0", "6", "0", "<null>"}}));
    EXPECT_EQ(query(*dba_, "SELECT b.sid, r.sid FROM v$lock b JOIN v$lock r ON r.id1 = b.id1 AND r.id2 = b.id2 "
                           "WHERE b.block = 1 AND r.request > 0"),
              (Rows{{h.sid, w.sid}}));
    EXPECT_EQ(query(*dba_, "SELECT waiting_session, holding_session, lock_type FROM dba_waiters"),
              (Rows{{w.sid, h.sid, "Transaction"}}));
    EXPECT_EQ(query(*dba_, "SELECT holding_session FROM dba_blockers"), (Rows{{h.sid}}));
    EXPECT_EQ(query(*dba_, "SELECT oracle_username, locked_mode FROM v$locked_object WHERE session_id = " + h.sid),
              (Rows{{"SCOTT", "3"}}));

    // The kill: the holder's work goes back at once and the waiter gets the
    // row; the holder's next call learns of it.
    exec(*dba_, "ALTER SYSTEM KILL SESSION '" + h.spec + "'");
    EXPECT_EQ(waiter.answer(), "ok 1");
    EXPECT_EQ(query(*dba_, "SELECT status FROM v$session WHERE sid = " + h.sid), (Rows{{"KILLED"}}));
    EXPECT_EQ(holder.ask("query SELECT 1 FROM dual"), "ORA-00028");
    EXPECT_EQ(one("SELECT COUNT(*) FROM v$session WHERE sid = " + h.sid), "0");
    EXPECT_EQ(errorOf(*dba_, "ALTER SYSTEM KILL SESSION '" + h.spec + "'"), 30);
    EXPECT_EQ(waiter.ask("commit"), "ok");
    EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"101"}}));
}

// The other way round: a DBA of another process kills a session of this
// one, which was waiting for nothing.
TEST_F(ProcessInstanceTest, SessionKilledFromAnotherProcessLosesItsWorkAndEnds)
{
    EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 2"), 1u);
    Peer killer(dir_, alias_, "dba1", "p");
    EXPECT_EQ(killer.ask("query SELECT status FROM v$session WHERE sid = " + std::to_string(a_->sid())), "INACTIVE;");
    EXPECT_EQ(killer.ask("exec ALTER SYSTEM KILL SESSION '" + std::to_string(a_->sid()) + "," +
                         std::to_string(a_->serial()) + "'"),
              "ok 0");
    EXPECT_EQ(killer.ask("exec ALTER SYSTEM KILL SESSION '" + std::to_string(a_->sid()) + ",1'"), "ORA-00030");
    EXPECT_EQ(errorOf(*a_, "SELECT 1 FROM dual"), 28);
    EXPECT_EQ(killer.ask("query SELECT bal FROM scott.acct WHERE id = 2"), "200;");
    EXPECT_EQ(killer.ask("exec UPDATE scott.acct SET bal = 1 WHERE id = 2"), "ok 1");
    EXPECT_EQ(killer.ask("rollback"), "ok");
}

// A session of another process is one of the instance's: it counts against
// the user's SESSIONS_PER_USER and keeps the user from being dropped.
TEST_F(ProcessInstanceTest, AnotherProcessesSessionCountsForTheLogonLimitAndDropUser)
{
    exec(*dba_, "CREATE PROFILE one LIMIT SESSIONS_PER_USER 1");
    exec(*dba_, "CREATE USER solo IDENTIFIED BY p PROFILE one");
    exec(*dba_, "GRANT CREATE SESSION TO solo");
    exec(*dba_, "ALTER SYSTEM SET resource_limit = TRUE");
    auto logon = [&] {
        try {
            vnsim::Session::logon(inst_, "solo", "p");
            return 0;
        } catch (const vnsim::OraError &e) {
            return e.code;
        }
    };
    {
        Peer peer(dir_, alias_, "solo", "p");
        EXPECT_EQ(peer.ask("query SELECT user FROM dual"), "SOLO;");
        EXPECT_EQ(logon(), 2391);
        EXPECT_EQ(errorOf(*dba_, "DROP USER solo"), 1940);
    }
    // Its process gone, the user may log on here, and then be dropped.
    EXPECT_EQ(logon(), 0);
    exec(*dba_, "DROP USER solo");
    EXPECT_EQ(query(*dba_, "SELECT COUNT(*) FROM dba_users WHERE username = 'SOLO'"), Rows{{"0"}});
}

} // namespace
