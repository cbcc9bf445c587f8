// DBMS_JOB and the job queue's thread: jobs submitted in a transaction, run
// at their next date in a session of their own, changed, broken, run by
// hand and removed, with the rows they wrote checked.
#include "eventually.h"
#include "sim_fixture.h"

#include "engine/instance/instance.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace vnsimtest;

namespace {

class DbmsJobTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->exec("scott", "CREATE TABLE ticks (job NUMBER, at DATE)");
        queue().setPollInterval(std::chrono::milliseconds(20));
    }
    vnsim::JobQueue &queue() { return std::static_pointer_cast<vnsim::InstanceImpl>(inst_)->jobs(); }

    // Waits until the queue has taken `n` more turns.
    void queueTurns(uint64_t n)
    {
        const uint64_t from = queue().turns();
        ASSERT_TRUE(eventually([&] { return queue().turns() >= from + n; }));
    }

    static std::string submit(vnsim::Session &s, const std::string &what, const std::string &next,
                              const std::string &interval)
    {
        vnsim::Value job;
        vnsim::Value w = txt(what), i = txt(interval);
        auto st = s.prepare("BEGIN DBMS_JOB.SUBMIT(:j, :w, " + next + ", :i); END;");
        st->execute({&job, &w, &i});
        return job.text;
    }
    static int count(vnsim::Session &s, const std::string &sql)
    {
        return std::stoi(query(s, sql)[0][0]);
    }
};

TEST_F(DbmsJobTest, JobRunsAtItsNextDateAndIsChangedBrokenRunByHandAndRemoved)
{
    auto s = scott();
    std::string job = submit(*s, "INSERT INTO ticks VALUES (job, SYSDATE);", "SYSDATE", "SYSDATE + 1 / 86400");
    ASSERT_FALSE(job.empty());
    s->commit();
    auto other = dba();
    // Every run writes a row tagged with its job number, in its own session.
    ASSERT_TRUE(eventually([&] { return count(*other, "SELECT COUNT(*) FROM scott.ticks") >= 2; }));
    EXPECT_EQ(query(*other, "SELECT DISTINCT job FROM scott.ticks"), (Rows{{job}}));
    Rows row = query(*other, "SELECT LOG_USER, PRIV_USER, SCHEMA_USER, FAILURES, BROKEN, "
                             "CASE WHEN LAST_DATE IS NOT NULL THEN 'ran' END, INTERVAL FROM DBA_JOBS WHERE JOB = " +
                                 job);
    EXPECT_EQ(row, (Rows{{"SCOTT", "SCOTT", "SCOTT", "0", "N", "ran", "SYSDATE + 1 / 86400"}}));

    // Changed to write another tag.
    exec(*s, "BEGIN DBMS_JOB.WHAT(" + job + ", 'INSERT INTO ticks VALUES (-1, SYSDATE);'); END;");
    s->commit();
    ASSERT_TRUE(eventually([&] { return count(*other, "SELECT COUNT(*) FROM scott.ticks WHERE job = -1") >= 1; }));

    // Broken: it stops, with the date Oracle gives a broken job.
    exec(*s, "BEGIN DBMS_JOB.BROKEN(" + job + ", TRUE); END;");
    s->commit();
    ASSERT_TRUE(eventually(
        [&] { return query(*other, "SELECT COUNT(*) FROM DBA_JOBS_RUNNING WHERE JOB = " + job)[0][0] == "0"; }));
    EXPECT_EQ(query(*other, "SELECT BROKEN, TO_CHAR(NEXT_DATE, 'YYYY-MM-DD') FROM DBA_JOBS WHERE JOB = " + job),
              (Rows{{"Y", "4000-01-01"}}));
    const int before = count(*other, "SELECT COUNT(*) FROM scott.ticks");
    queueTurns(3);
    EXPECT_EQ(count(*other, "SELECT COUNT(*) FROM scott.ticks"), before);

    // Run by hand: at once, in the caller's session (its SID's row), broken or not.
    exec(*s, "BEGIN DBMS_JOB.RUN(" + job + "); END;");
    EXPECT_EQ(count(*other, "SELECT COUNT(*) FROM scott.ticks"), before + 1);
    EXPECT_EQ(query(*other, "SELECT BROKEN, FAILURES FROM DBA_JOBS WHERE JOB = " + job), (Rows{{"N", "0"}}));

    exec(*s, "BEGIN DBMS_JOB.REMOVE(" + job + "); END;");
    s->commit();
    EXPECT_EQ(query(*other, "SELECT COUNT(*) FROM DBA_JOBS"), (Rows{{"0"}}));
}

TEST_F(DbmsJobTest, SubmissionRolledBackNeverRunsAndNullIntervalRunsOnce)
{
    auto s = scott();
    submit(*s, "INSERT INTO ticks VALUES (job, SYSDATE);", "SYSDATE", "SYSDATE + 1 / 86400");
    s->rollback();
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM USER_JOBS"), (Rows{{"0"}}));

    // Without an interval the job runs once and leaves the queue.
    std::string once = submit(*s, "INSERT INTO ticks VALUES (job, SYSDATE);", "NULL", "null");
    s->commit();
    ASSERT_TRUE(eventually([&] { return count(*s, "SELECT COUNT(*) FROM USER_JOBS") == 0; }));
    EXPECT_EQ(query(*s, "SELECT job FROM ticks"), (Rows{{once}}));
}

TEST_F(DbmsJobTest, FailuresAreCountedAndTheSixteenthBreaksTheJob)
{
    auto s = scott();
    // Far in the future, so only RUN runs it.
    std::string job = submit(*s, "INSERT INTO ticks VALUES (1, SYSDATE); RAISE_APPLICATION_ERROR(-20001, 'no');",
                             "SYSDATE + 1", "SYSDATE + 1");
    s->commit();
    for (int i = 1; i <= 16; ++i) {
        std::string message;
        ASSERT_EQ(errorOf(*s, "BEGIN DBMS_JOB.RUN(" + job + "); END;", &message), 12011) << i;
        EXPECT_NE(message.find("ORA-20001"), std::string::npos) << message;
        EXPECT_EQ(query(*s, "SELECT FAILURES, BROKEN FROM USER_JOBS WHERE JOB = " + job),
                  (Rows{{std::to_string(i), i < 16 ? "N" : "Y"}}))
            << i;
    }
    // What the failed runs wrote is gone.
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM ticks"), (Rows{{"0"}}));
}

// A job runs with what was granted to its user himself: a role's grant does
// not reach it, neither by hand nor from the queue, while the session that
// submitted it reads through the role.
TEST_F(DbmsJobTest, AJobSeesOnlyWhatWasGrantedToItsUserHimself)
{
    struct Case {
        const char *route;
        const char *grant;
        bool runs;
    };
    const Case cases[] = {
        {"a role", "GRANT sel TO jobber", false},
        {"the user himself", "GRANT SELECT ON scott.ticks TO jobber", true},
        {"PUBLIC", "GRANT SELECT ON scott.ticks TO PUBLIC", true},
    };
    inst_->exec("SYS", "CREATE ROLE sel");
    inst_->exec("SYS", "GRANT SELECT ON scott.ticks TO sel");
    inst_->exec("scott", "INSERT INTO ticks VALUES (7, SYSDATE)");
    int user = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route);
        const std::string name = "jobber" + std::to_string(++user);
        auto setup = userWith(name, "CREATE SESSION, CREATE TABLE, UNLIMITED TABLESPACE");
        std::string grant = c.grant;
        if (const size_t at = grant.find("jobber"); at != std::string::npos)
            grant.replace(at, 6, name);
        inst_->exec("SYS", grant);
        auto s = vnsim::Session::logon(inst_, name, "p");
        exec(*s, "CREATE TABLE seen (n NUMBER)");
        // The session itself reads through its role.
        EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM scott.ticks"), (Rows{{"1"}}));
        const std::string what = "INSERT INTO seen SELECT job FROM scott.ticks;";
        std::string job = submit(*s, what, "SYSDATE + 1", "SYSDATE + 1");
        s->commit();
        std::string message;
        const int code = errorOf(*s, "BEGIN DBMS_JOB.RUN(" + job + "); END;", &message);
        if (c.runs) {
            EXPECT_EQ(code, 0) << message;
            EXPECT_EQ(query(*s, "SELECT n FROM seen"), (Rows{{"7"}}));
        } else {
            EXPECT_EQ(code, 12011);
            EXPECT_NE(message.find("ORA-00942"), std::string::npos) << message;
            EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM seen"), (Rows{{"0"}}));
            // From the queue alike: the run fails and is counted.
            exec(*s, "BEGIN DBMS_JOB.NEXT_DATE(" + job + ", SYSDATE); END;");
            s->commit();
            ASSERT_TRUE(eventually(
                [&] { return query(*s, "SELECT FAILURES FROM USER_JOBS WHERE JOB = " + job)[0][0] == "2"; }));
            EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM seen"), (Rows{{"0"}}));
        }
        exec(*s, "BEGIN DBMS_JOB.REMOVE(" + job + "); END;");
        s->commit();
    }
}

// Two runs that overlap both fail: each failure counts, whatever count the
// other run read before it began.
TEST_F(DbmsJobTest, OverlappingFailedRunsAreEachCounted)
{
    auto s = scott();
    std::string job = submit(*s, "DBMS_LOCK.SLEEP(1); RAISE_APPLICATION_ERROR(-20001, 'no');", "SYSDATE + 1",
                             "SYSDATE + 1");
    s->commit();
    auto second = scott();
    int firstError = 0;
    std::thread first([&] { firstError = errorOf(*s, "BEGIN DBMS_JOB.RUN(" + job + "); END;"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(errorOf(*second, "BEGIN DBMS_JOB.RUN(" + job + "); END;"), 12011);
    first.join();
    EXPECT_EQ(firstError, 12011);
    EXPECT_EQ(query(*second, "SELECT FAILURES FROM USER_JOBS WHERE JOB = " + job), (Rows{{"2"}}));
}

TEST_F(DbmsJobTest, QueueCountsAFailureAndTriesAgainAMinuteLater)
{
    auto s = scott();
    std::string job = submit(*s, "RAISE_APPLICATION_ERROR(-20001, 'no');", "SYSDATE", "SYSDATE + 1");
    s->commit();
    ASSERT_TRUE(eventually(
        [&] { return query(*s, "SELECT FAILURES FROM USER_JOBS WHERE JOB = " + job) == Rows{{"1"}}; }));
    EXPECT_EQ(query(*s, "SELECT BROKEN, CASE WHEN NEXT_DATE BETWEEN SYSDATE + 50 / 86400 AND SYSDATE + 61 / 86400 "
                        "THEN 'a minute' END FROM USER_JOBS WHERE JOB = " +
                            job),
              (Rows{{"N", "a minute"}}));
}

TEST_F(DbmsJobTest, ErrorsOfThePackage)
{
    auto s = scott();
    std::string job = submit(*s, "NULL;", "SYSDATE + 1", "SYSDATE + 1");
    s->commit();
    inst_->exec("SYS", "CREATE USER adams IDENTIFIED BY p");
    inst_->exec("SYS", "GRANT CONNECT TO adams");
    auto adams = vnsim::Session::logon(inst_, "adams", "p");
    struct Case {
        vnsim::Session *session;
        std::string call;
        int code;
    };
    const Case cases[] = {
        {s.get(), "DBMS_JOB.REMOVE(99999)", 23421},
        {s.get(), "DBMS_JOB.RUN(99999)", 23421},
        {adams.get(), "DBMS_JOB.REMOVE(" + job + ")", 23421},         // another user's job
        {adams.get(), "DBMS_JOB.BROKEN(" + job + ", TRUE)", 23421},
        {s.get(), "DBMS_JOB.INTERVAL(" + job + ", 'SYSDATE - 1')", 23420}, // not in the future
        {s.get(), "DBMS_JOB.ISUBMIT(" + job + ", 'NULL;', SYSDATE, NULL)", 1},
        {s.get(), "DBMS_JOB.SUBMIT(99999)", 6550},
        {s.get(), "DBMS_JOB.NO_SUCH(1)", 6550},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(*c.session, "BEGIN " + c.call + "; END;"), c.code) << c.call;
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM USER_JOBS"), (Rows{{"1"}}));
}

TEST_F(DbmsJobTest, ChangeIsubmitAndTheDictionaryColumns)
{
    auto s = scott();
    exec(*s, "BEGIN DBMS_JOB.ISUBMIT(4711, 'NULL;', TO_DATE('2099-01-02 03:04:05', 'YYYY-MM-DD HH24:MI:SS'), "
             "'SYSDATE + 7 /* weekly */'); END;");
    // CHANGE keeps what is given as NULL.
    exec(*s, "BEGIN DBMS_JOB.CHANGE(4711, NULL, TO_DATE('2099-05-06 07:08:09', 'YYYY-MM-DD HH24:MI:SS'), NULL); "
             "END;");
    s->commit();
    EXPECT_EQ(query(*s, "SELECT JOB, WHAT, TO_CHAR(NEXT_DATE, 'YYYY-MM-DD HH24:MI:SS'), NEXT_SEC, INTERVAL, "
                        "TOTAL_TIME, LAST_DATE FROM USER_JOBS"),
              (Rows{{"4711", "NULL;", "2099-05-06 07:08:09", "07:08:09", "SYSDATE + 7 /* weekly */", "0", "<null>"}}));
    // Another user sees it in DBA_JOBS only.
    auto sys = dba();
    EXPECT_EQ(query(*sys, "SELECT COUNT(*) FROM USER_JOBS"), (Rows{{"0"}}));
    EXPECT_EQ(query(*sys, "SELECT JOB FROM DBA_JOBS"), (Rows{{"4711"}}));
}

TEST_F(DbmsJobTest, QueueThreadLivesWhileASessionIsOpenAndStopsARunningJob)
{
    EXPECT_FALSE(queue().running());
    auto s = scott();
    EXPECT_TRUE(queue().running());
    std::string job = submit(*s, "DBMS_LOCK.SLEEP(60);", "SYSDATE", "SYSDATE + 1");
    s->commit();
    auto d = dba();
    ASSERT_TRUE(
        eventually([&] { return query(*d, "SELECT JOB FROM DBA_JOBS_RUNNING") == Rows{{job}}; }));
    EXPECT_EQ(count(*d, "SELECT COUNT(*) FROM V$SESSION WHERE SID = (SELECT SID FROM DBA_JOBS_RUNNING)"), 1);
    // The last session's end interrupts the job at once; it stays due, never
    // having run to its end.
    d.reset();
    s.reset();
    EXPECT_FALSE(queue().running());
    queue().setProcesses(0);
    auto again = scott();
    EXPECT_EQ(query(*again, "SELECT FAILURES, BROKEN, THIS_DATE, LAST_DATE FROM USER_JOBS"),
              (Rows{{"0", "N", "<null>", "<null>"}}));
}

// A REMOVE that comes once the queue has marked the job running (it shows
// in DBA_JOBS_RUNNING) does not stop the run: it still happens, once.
TEST_F(DbmsJobTest, JobRemovedOnceMarkedRunningStillRunsToItsEnd)
{
    auto s = scott();
    auto remover = scott();
    auto d = dba();
    std::atomic<int> removed{0};
    std::string queuedWhenTaken;
    queue().setTakenHook([&](int64_t job) {
        queuedWhenTaken = query(*remover, "SELECT COUNT(*) FROM user_jobs WHERE job = " + std::to_string(job))[0][0];
        exec(*remover, "BEGIN DBMS_JOB.REMOVE(" + std::to_string(job) + "); END;");
        remover->commit();
        ++removed;
    });
    const std::string job = submit(*s, "INSERT INTO ticks VALUES (job, SYSDATE);", "SYSDATE", "SYSDATE + 1");
    s->commit();
    EXPECT_TRUE(eventually([&] { return count(*s, "SELECT COUNT(*) FROM ticks") == 1; }));
    queue().setTakenHook(nullptr);
    EXPECT_EQ(removed.load(), 1);
    EXPECT_EQ(queuedWhenTaken, "1"); // still queued when taken
    EXPECT_EQ(query(*s, "SELECT job FROM ticks"), Rows{{job}});
    EXPECT_EQ(query(*d, "SELECT COUNT(*) FROM dba_jobs WHERE job = " + job), Rows{{"0"}});
    queueTurns(3);
    EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM ticks"), 1);
}

TEST_F(DbmsJobTest, JobShownRunningIsActiveUntilItsEnd)
{
    auto s = scott();
    auto d = dba();
    // Read at the moment the job is shown running, before its first
    // statement: between its calls, yet running.
    Rows whenTaken;
    queue().setTakenHook([&](int64_t job) {
        whenTaken = query(*d, "SELECT s.status FROM v$session s, dba_jobs_running r WHERE s.sid = r.sid AND r.job = " +
                                  std::to_string(job));
    });
    const std::string job = submit(*s, "INSERT INTO ticks VALUES (job, SYSDATE);", "SYSDATE", "SYSDATE + 1");
    s->commit();
    EXPECT_TRUE(eventually([&] { return count(*s, "SELECT COUNT(*) FROM ticks") == 1; }));
    queue().setTakenHook(nullptr);
    EXPECT_EQ(whenTaken, Rows{{"ACTIVE"}});
    // Once its end is written, its session is gone.
    EXPECT_TRUE(eventually([&] { return count(*d, "SELECT COUNT(*) FROM dba_jobs_running WHERE job = " + job) == 0; }));
}

TEST_F(DbmsJobTest, NoJobRunsWhileJobQueueProcessesIsZero)
{
    queue().setProcesses(0);
    auto s = scott();
    submit(*s, "INSERT INTO ticks VALUES (job, SYSDATE);", "SYSDATE", "SYSDATE + 1");
    s->commit();
    queueTurns(5);
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM ticks"), (Rows{{"0"}}));
    queue().setProcesses(1);
    EXPECT_TRUE(eventually([&] { return count(*s, "SELECT COUNT(*) FROM ticks") == 1; }));
}

} // namespace
