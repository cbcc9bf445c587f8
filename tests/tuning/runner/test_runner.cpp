// The load test's runner with its real workers against the simulator:
// sixteen sessions at once with row-lock contention keep every insert and
// count the waits; a cancel breaks the calls running, rolls back each
// session's open work and stops once the sessions are gone; a runner that
// goes while its workers run waits for them, their work rolled back too. Also run under the thread sanitizer (VN_TSAN).
#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "tuning/vndbtestrun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

using namespace vn;

// Read by the thread sanitizer at start (the build with VN_TSAN). It sees
// only instrumented code; Qt's libraries are not: the order that
// QThread::wait, posted events and blocking queued calls give (Qt's
// futex-based mutexes and semaphores) is invisible to it, and so is the
// order of a thread's local storage torn down by the C library before
// another thread reuses that memory. What these frames do is ordered;
// everything of the program's own is still checked.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:QThread::~QThread\n"
           "race:libQt6Core.so\n"
           "race:QMetaCallEvent::~QMetaCallEvent\n"
           "race:QCoreApplication::removePostedEvents\n"
           "race:QMetaObject::invokeMethodImpl\n"
           "race:_dl_deallocate_tls\n";
}

namespace
{

using ControlFn = int (*)(const char *, char *, size_t);
const char *const RunnerAlias = "RUN10204";

void control(ControlFn fn, const std::string &cmd)
{
    char reply[4096] = {};
    if (fn(cmd.c_str(), reply, sizeof reply) != 0)
        throw std::runtime_error(cmd + ": " + reply);
}

void exec(ControlFn fn, const char *user, const std::string &sql)
{
    control(fn, std::string("exec alias=") + RunnerAlias + " user=" + user + " sql=\"" + sql + "\"");
}

class RunnerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_dbtest_runner";
        static char *argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        access::SetOCIOracleHome(QString::fromUtf8(SIM_HOME_DIR));
        access::InitOCI();
        void *h = dlopen(QFile::encodeName(access::OCIDllName()).constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_TRUE(h);
        sim = reinterpret_cast<ControlFn>(dlsym(h, "vnsim_control"));
        dlclose(h);
        ASSERT_TRUE(sim);
        control(sim, std::string("instance.create alias=") + RunnerAlias + " profile=10.2.0.4 file=:memory:");
        exec(sim, "SYS", "CREATE USER scott IDENTIFIED BY tiger");
        exec(sim, "SYS", "GRANT CONNECT, RESOURCE, DBA TO scott");
        exec(sim, "SYS", "GRANT EXECUTE ON DBMS_LOCK TO scott");
        exec(sim, "SCOTT", "CREATE TABLE lt_rows (n NUMBER)");
        exec(sim, "SCOTT", "CREATE TABLE lt_hot (id NUMBER PRIMARY KEY, n NUMBER)");
        exec(sim, "SCOTT", "INSERT INTO lt_hot VALUES (1, 0)");
    }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
    }
    void SetUp() override
    {
        check = std::make_unique<access::TvnOraDatabase>();
        check->SetDatabaseName(u"CHECK"_qs);
        check->SetServerName(QString::fromLatin1(RunnerAlias));
        check->SetUserName(u"scott"_qs);
        check->SetPassword(u"tiger"_qs);
        check->SilentMode = true;
        check->Open();
        check->ExecSQL(u"DELETE FROM lt_rows"_qs);
        check->ExecSQL(u"UPDATE lt_hot SET n = 0"_qs);
        check->Commit();
    }
    void TearDown() override { check.reset(); }

    // A figure read through a session of its own.
    qint64 figure(const QString &sql)
    {
        access::TOCIQuery q;
        q.SetDatabaseName(check->DatabaseName());
        q.SetSQLText(sql);
        q.Open();
        const qint64 v = q.Fields()[0]->AsInteger();
        q.Close();
        return v;
    }
    qint64 lockWaits()
    {
        return figure(u"SELECT NVL(SUM(TIME_WAITED), 0) * 10 FROM V$SYSTEM_EVENT "
                      "WHERE EVENT = 'enq: TX - row lock contention'"_qs);
    }
    qint64 scottSessions() { return figure(u"SELECT COUNT(*) FROM V$SESSION WHERE USERNAME = 'SCOTT'"_qs); }
    // SCOTT's sessions in a call, this one's own included.
    qint64 scottCalls() { return figure(u"SELECT COUNT(*) FROM V$SESSION WHERE USERNAME = 'SCOTT' AND STATUS = 'ACTIVE'"_qs); }

    static dbtest::TRunSettings settings(int sessions, const QStringList &rows)
    {
        dbtest::TRunSettings s;
        s.Sessions = sessions;
        s.IntervalSeconds = 0;
        for (int i = 0; i < rows.size(); ++i)
            s.Commands << dbtest::TCommand{i + 1, rows[i]};
        s.Logon.Server = QString::fromLatin1(RunnerAlias);
        s.Logon.User = u"scott"_qs;
        s.Logon.Password = u"tiger"_qs;
        return s;
    }
    // Runs the event loop until `done` or the time is up.
    static bool until(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return true;
    }
    static bool workersEnded(const dbtest::TDBTestRunner &r)
    {
        for (const dbtest::TvnThread *w : r.Workers())
            if (!w->isFinished())
                return false;
        return true;
    }

    static inline QCoreApplication *app = nullptr;
    static inline ControlFn sim = nullptr;
    std::unique_ptr<access::TvnOraDatabase> check;
};

TEST_F(RunnerTest, SixteenSessionsKeepEveryInsertAndCountTheirWaits)
{
    dbtest::TDBTestRunner runner;
    runner.ReadLockWaits = [this] { return lockWaits(); };
    runner.Start(settings(16, {u"INSERT INTO lt_rows VALUES (1)"_qs, u"UPDATE lt_hot SET n = n + 1 WHERE id = 1"_qs,
                               u"BEGIN DBMS_LOCK.SLEEP(0.05); END;"_qs, u"INSERT INTO lt_rows VALUES (2)"_qs,
                               u"SELECT COUNT(*) FROM lt_rows"_qs, u"COMMIT"_qs}));
    ASSERT_TRUE(until([&] { return runner.State() == dbtest::TState::Done; }, 60000))
        << runner.FinishedCount() << " finished";
    ASSERT_TRUE(until([&] { return workersEnded(runner); }, 10000));
    EXPECT_EQ(runner.FirstError().toStdString(), "");
    EXPECT_EQ(runner.Run()->Succeeded.load(), 16 * 6);
    EXPECT_EQ(figure(u"SELECT COUNT(*) FROM lt_rows"_qs), 32);
    EXPECT_EQ(figure(u"SELECT n FROM lt_hot"_qs), 16);
    // The sessions queued behind the hot row: at least the 15 sleeps of
    // those ahead of the last one were waited.
    EXPECT_GE(runner.LockFigure(), 500);
    EXPECT_EQ(runner.FinishedCount(), 16);
    EXPECT_EQ(scottSessions(), 1);
}

TEST_F(RunnerTest, CancelBreaksRunningCallsAndRollsBackTheSessionsWork)
{
    dbtest::TDBTestRunner runner;
    runner.Start(settings(6, {u"INSERT INTO lt_rows VALUES (1)"_qs, u"BEGIN DBMS_LOCK.SLEEP(60); END;"_qs,
                              u"INSERT INTO lt_rows VALUES (2)"_qs}));
    // Every session has run its first insert and is in its sleep.
    ASSERT_TRUE(until([&] { return runner.StartedCount() == 6 && runner.Run()->Succeeded == 6; }, 20000));
    ASSERT_TRUE(until([&] { return scottCalls() == 7; }, 20000));
    runner.Cancel();
    EXPECT_EQ(runner.State(), dbtest::TState::Stopping);
    // Stopped once every session has rolled back and logged off. The time
    // allowed only keeps a lost break from hanging the test: the counts
    // below tell a broken sleep from one that ran out.
    ASSERT_TRUE(until([&] { return runner.State() == dbtest::TState::Aborted; }, 60000));
    EXPECT_EQ(scottSessions(), 1);
    ASSERT_TRUE(until([&] { return workersEnded(runner); }, 60000));
    EXPECT_EQ(runner.Run()->Failed.load(), 6);    // the broken sleeps
    EXPECT_EQ(runner.Run()->Succeeded.load(), 6); // the first inserts
    EXPECT_TRUE(runner.FirstError().contains(u"ORA-01013"_qs)) << runner.FirstError().toStdString();
    EXPECT_EQ(figure(u"SELECT COUNT(*) FROM lt_rows"_qs), 0);
}

// A cancel that comes while a worker is between its look at the cancel flag
// and its call finds no call to break; the call that follows is broken all
// the same. The worker is held there until the cancel has been sent, and its
// update waits for a row this session holds, so that only a break ends it.
TEST_F(RunnerTest, ACancelBetweenTheCheckAndTheCallBreaksThatCall)
{
    check->ExecSQL(u"UPDATE lt_hot SET n = 100 WHERE id = 1"_qs);
    dbtest::TDBTestRunner runner;
    runner.Start(settings(1, {u"INSERT INTO lt_rows VALUES (1)"_qs, u"UPDATE lt_hot SET n = n + 1 WHERE id = 1"_qs}));
    std::mutex gate;
    std::condition_variable moved;
    bool held = false, go = false;
    runner.Run()->BeforeCall = [&](int, int commandNo) {
        if (commandNo != 2)
            return;
        std::unique_lock lock(gate);
        held = true;
        moved.notify_all();
        moved.wait(lock, [&] { return go; });
    };
    ASSERT_TRUE(until(
        [&] {
            std::lock_guard lock(gate);
            return held;
        },
        20000));
    runner.Cancel();
    EXPECT_EQ(runner.State(), dbtest::TState::Stopping);
    {
        std::lock_guard lock(gate);
        go = true;
    }
    moved.notify_all();
    const bool stopped = until([&] { return runner.State() == dbtest::TState::Aborted; }, 30000);
    // A worker whose break was lost waits for the row: it is let go, so that
    // the test ends and says so.
    check->Rollback();
    ASSERT_TRUE(stopped) << "the update was not broken";
    ASSERT_TRUE(until([&] { return workersEnded(runner); }, 30000));
    EXPECT_EQ(runner.Run()->Succeeded.load(), 1); // the insert
    EXPECT_EQ(runner.Run()->Failed.load(), 1);    // the broken update
    EXPECT_TRUE(runner.FirstError().contains(u"ORA-01013"_qs)) << runner.FirstError().toStdString();
    EXPECT_EQ(figure(u"SELECT COUNT(*) FROM lt_rows"_qs), 0);
    EXPECT_EQ(figure(u"SELECT n FROM lt_hot"_qs), 0);
    EXPECT_EQ(scottSessions(), 1);
}

// An empty password logs the sessions on as the operating system's user,
// whatever user name was typed.
TEST_F(RunnerTest, EmptyPasswordLogsOnAsTheOsUser)
{
    struct passwd pw {}, *found = nullptr;
    char buf[16384];
    const std::string os =
        getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found ? found->pw_name : "tester";
    exec(sim, "SYS", "CREATE USER lt_os IDENTIFIED EXTERNALLY");
    exec(sim, "SYS", "GRANT CONNECT TO lt_os");
    exec(sim, "SCOTT", "GRANT INSERT ON lt_rows TO lt_os");
    control(sim, std::string("extauth.map alias=") + RunnerAlias + " os=" + os + " user=LT_OS");
    dbtest::TDBTestRunner runner;
    dbtest::TRunSettings s = settings(2, {u"INSERT INTO scott.lt_rows SELECT 9 FROM DUAL WHERE USER = 'LT_OS'"_qs});
    s.Logon.Password.clear();
    runner.Start(s);
    ASSERT_TRUE(until([&] { return runner.State() == dbtest::TState::Done; }, 30000));
    EXPECT_EQ(runner.FirstError().toStdString(), "");
    EXPECT_EQ(figure(u"SELECT COUNT(*) FROM lt_rows WHERE n = 9"_qs), 2);
}

TEST_F(RunnerTest, ARunnerThatGoesWaitsForItsWorkers)
{
    auto runner = std::make_unique<dbtest::TDBTestRunner>();
    runner->Start(settings(8, {u"INSERT INTO lt_rows VALUES (1)"_qs, u"BEGIN DBMS_LOCK.SLEEP(60); END;"_qs}));
    // Every session has run its insert and is in its sleep.
    ASSERT_TRUE(until([&] { return runner->StartedCount() == 8 && runner->Run()->Succeeded == 8; }, 20000));
    ASSERT_TRUE(until([&] { return scottCalls() == 9; }, 20000));
    const std::shared_ptr<dbtest::TRunShared> run = runner->Run();
    runner.reset();
    // The runner went only after its workers: their sessions are gone, their
    // inserts rolled back, and every sleep was broken rather than waited out.
    EXPECT_EQ(scottSessions(), 1);
    EXPECT_EQ(figure(u"SELECT COUNT(*) FROM lt_rows"_qs), 0);
    EXPECT_EQ(run->Succeeded.load(), 8);
    EXPECT_EQ(run->Failed.load(), 8);
    EXPECT_TRUE(run->FirstError().contains(u"ORA-01013"_qs)) << run->FirstError().toStdString();
}

} // namespace
