// Instances, logon, transactions across sessions, locks, cancel, journal
// and faults.
#include "sim_fixture.h"

#include "engine/instance/instance.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace vnsimtest;
using vnsim::LogonMode;
using vnsim::OraError;
using vnsim::Session;

namespace {

// Checks instance lifecycle and the session rules of the simulated engine. It covers file
// databases that survive a reopen, refuse an unfinished creation and keep owner-only file modes,
// plus password hashing, journal masking and logon outcomes by account state and profile. Through
// TxTest's two sessions on one acct table, it tests visibility, lock waits, savepoints, session
// end, cancel, threads and injected faults. logonError turns a logon into a number: 0 on success,
// otherwise the thrown OraError's code, so outcomes compare as plain values. Each test that sets
// VARNOLT_SIM_DIR ends by calling Instance::closeAll.
int logonError(std::shared_ptr<vnsim::Instance> inst, const std::string &u, const std::string &p,
               LogonMode mode = LogonMode::Normal, std::string *msg = nullptr)
{
    try {
        // The returned session is discarded at once, so a successful logon is ended immediately;
        // only whether it threw matters.
        Session::logon(inst, u, p, mode);
        return 0;
    } catch (const OraError &e) {
        // msg is written only on failure, so after a success it still holds the text of an earlier
        // failed call.
        if (msg)
            *msg = e.message;
        return e.code;
    }
}

// Gives each test two separate scott sessions on a committed acct table with ids 1 and 2 and
// balances 100 and 200. One session's uncommitted work can then be checked from the other.
class TxTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        a_ = scott();
        b_ = scott();
        exec(*a_, "CREATE TABLE acct (id NUMBER PRIMARY KEY, bal NUMBER)");
        exec(*a_, "INSERT INTO acct VALUES (1, 100)");
        exec(*a_, "INSERT INTO acct VALUES (2, 200)");
        a_->commit();
        // A 200 ms lock-wait limit keeps a blocked writer from stalling a test. Tests that need a
        // writer to outlast a commit on another thread raise the limit themselves.
        inst_->setLockWait(200);
    }
    // Sessions with serialised writers: any writer waits for any other's
    // transaction, up to the lock-wait limit.
    void serialiseWriters()
    {
        inst_->setRowLocking(false);
        // The sessions are made again after the switch. Assigning to a_ and b_ destroys the ones
        // from SetUp, which hold no open work.
        a_ = scott();
        b_ = scott();
    }
    std::unique_ptr<Session> a_, b_;
};

} // namespace

// A session the program still holds when the process exits, ended from an
// atexit handler or a static destructor registered before the library made
// its own process-wide state.
namespace {

// Owned at namespace scope so that whatever runs at process exit, not a test's stack, is what
// destroys the session.
std::unique_ptr<Session> heldAtExit;

void endHeldSession()
{
    heldAtExit.reset();
}

// Static destructors run in reverse order of construction. A function-local static made before
// Instance::create is therefore destroyed after anything the library constructs later.
struct HeldSessionEnder {
    ~HeldSessionEnder() { heldAtExit.reset(); }
};

// Runs `endLate` in a fresh process (the death test re-runs the program),
// so that it is registered before the library's first session, then checks
// that the late end committed the open transaction, as any session end does.
void expectLateEndCommits(const std::string &how, void (*registerEnd)())
{
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // Each variant gets its own file, so the two death tests share no data.
    const std::string file = std::string(TEST_BINARY_DIR) + "/late-end-" + how + ".db";
    // Leftovers of an earlier run are removed: the database, its -wal, -shm and .seq files. The
    // reopen below can then only find what the child wrote.
    for (const char *suffix : {"", "-wal", "-shm", ".seq"})
        std::filesystem::remove(file + suffix);
    // The block runs in a child process. std::exit(0) still runs atexit handlers and static
    // destructors, so the uncommitted insert is ended only by the late end that was registered
    // first.
    EXPECT_EXIT(
        {
            registerEnd();
            auto inst = vnsim::Instance::create("lateend", "10.2.0.4", file);
            inst->exec("SYS", "CREATE USER late IDENTIFIED BY Late1");
            inst->exec("SYS", "GRANT CONNECT, RESOURCE TO late");
            inst->exec("LATE", "CREATE TABLE t (n NUMBER)");
            heldAtExit = Session::logon(inst, "late", "Late1");
            heldAtExit->prepare("INSERT INTO t VALUES (7)")->execute({});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Back in the parent, the same file is opened again; row 7 is there only if the child's late
    // end committed it.
    auto inst = vnsim::Instance::create("lateend", "10.2.0.4", file);
    auto s = Session::logon(inst, "late", "Late1");
    EXPECT_EQ(query(*s, "SELECT n FROM t"), (Rows{{"7"}}));
    s.reset();
    vnsim::Instance::closeAll();
}

} // namespace

TEST(SimInstance, SessionEndedFromAnAtexitHandlerCommitsAndFreesOnce)
{
    expectLateEndCommits("atexit", [] { std::atexit(endHeldSession); });
}

TEST(SimInstance, SessionEndedFromAStaticDestructorCommitsAndFreesOnce)
{
    // The static is constructed only when the lambda runs, inside the child after registerEnd is
    // called and before the instance is created.
    expectLateEndCommits("static", [] { static HeldSessionEnder ender; });
}

TEST(SimInstance, UnknownAliasFailsWithTnsError)
{
    std::string dir = std::string(TEST_BINARY_DIR) + "/simdata-alias";
    // Aliases resolve to database files under this folder, as the orcl.db read in the next test
    // shows.
    setenv("VARNOLT_SIM_DIR", dir.c_str(), 1);
    try {
        // No database by that name exists in the folder, so open must throw 12154 with the exact
        // text.
        vnsim::Instance::open("NOSUCHDB");
        FAIL();
    } catch (const OraError &e) {
        EXPECT_EQ(e.code, 12154);
        EXPECT_EQ(e.message, "ORA-12154: TNS:could not resolve the connect identifier specified");
    }
    // An alias whose path climbs out of the folder is refused as well.
    EXPECT_THROW(vnsim::Instance::open("../etc/passwd"), OraError);
    vnsim::Instance::closeAll();
}

TEST(SimInstance, FileDatabaseKeepsDataAndProfileAcrossReopen)
{
    std::string dir = std::string(TEST_BINARY_DIR) + "/simdata-file";
    // Starts from an empty folder so create makes a new file rather than finding an old one.
    std::filesystem::remove_all(dir);
    setenv("VARNOLT_SIM_DIR", dir.c_str(), 1);
    {
        auto inst = vnsim::Instance::create("ORCL", "9.2.0.1");
        EXPECT_EQ(inst->banner(), "Oracle9i Enterprise Edition Release 9.2.0.1.0 - Production");
        EXPECT_EQ(inst->profile().version(), 90200);
        inst->exec("SYS", "CREATE USER u1 IDENTIFIED BY Secret QUOTA 1M ON users");
        inst->exec("SYS", "GRANT CONNECT TO u1");
        inst->exec("U1", "CREATE TABLE k (v NUMBER)");
        // 0.125 is read back below as .125, without the leading zero.
        inst->exec("U1", "INSERT INTO k VALUES (0.125)");
    }
    // Every instance is closed so the open below must start from the file.
    vnsim::Instance::closeAll();
    // Created as ORCL but reopened as orcl, so the case of the alias does not decide which
    // database is found.
    auto inst = vnsim::Instance::open("orcl");
    EXPECT_EQ(inst->profile().release, "9.2.0.1.0");
    // Below 11.1 passwords are not case-sensitive.
    auto s = Session::logon(inst, "U1", "SECRET");
    EXPECT_EQ(query(*s, "SELECT v FROM k"), (Rows{{".125"}}));
    // The password never reaches the file in clear.
    s.reset();
    vnsim::Instance::closeAll();
    std::string content;
    // The write-ahead log is scanned too, since recent writes may not have reached the main file.
    for (const char *suffix : {"", "-wal"}) {
        std::ifstream f(dir + "/orcl.db" + suffix, std::ios::binary);
        content += std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(content.find("Secret"), std::string::npos);
    EXPECT_EQ(content.find("SECRET"), std::string::npos);
}

// A database whose creation did not finish (a crash of an older release,
// a copy taken halfway) is refused with Oracle's records naming the file.
TEST(SimInstance, IncompleteDatabaseIsRefusedNamingTheFile)
{
    const std::string dir = std::string(TEST_BINARY_DIR) + "/simdata-incomplete";
    std::filesystem::remove_all(dir);
    setenv("VARNOLT_SIM_DIR", dir.c_str(), 1);
    // Opening the empty alias creates default.db, which must first be marked complete.
    vnsim::Instance::open("");
    vnsim::Instance::closeAll();
    const std::string file = dir + "/default.db";
    EXPECT_EQ(rawRows(file, "SELECT value FROM \"vn$meta\" WHERE key = 'state'"), (Rows{{"complete"}}));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The state is rewritten straight through SQLite, outside the library, to the 'creating' value
    // that open must refuse.
    sqlite3_exec(db, "UPDATE \"vn$meta\" SET value = 'creating' WHERE key = 'state'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    try {
        vnsim::Instance::open("");
        ADD_FAILURE() << "opened";
    } catch (const OraError &e) {
        EXPECT_EQ(e.code, 1122);
        EXPECT_EQ(e.message, "ORA-01122: database file 1 failed verification check");
        // The extra record names the file by the same full path built from dir.
        EXPECT_EQ(e.extraRecords, (std::vector<std::string>{"ORA-01110: data file 1: '" + file + "'"}));
    }
    vnsim::Instance::closeAll();
}

// Databases hold saved work and password hashes: their files and the
// folders made for them are the owner's alone, whatever the umask.
TEST(SimInstance, DatabasesAndTheirFolderAreTheOwnersAlone)
{
    // Mask 0 removes nothing from the requested modes, and 022 leaves files world-readable. The
    // expected 0700 and 0600 must therefore come from the library setting them itself.
    for (mode_t mask : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE(mask);
        // Each mask gets its own base folder so the two runs do not see each other's files.
        const std::string base = std::string(TEST_BINARY_DIR) + "/simdata-private-" + std::to_string(mask);
        std::filesystem::remove_all(base);
        // Two folder levels that do not exist yet, so both created folders are checked.
        const std::string dir = base + "/made/here";
        setenv("VARNOLT_SIM_DIR", dir.c_str(), 1);
        // umask returns the previous mask, which is restored only after every file checked below
        // exists.
        const mode_t old = umask(mask);
        auto inst = vnsim::Instance::open("");
        inst->exec("SYS", "CREATE USER keeper IDENTIFIED BY Keeper1");
        inst->exec("SYS", "GRANT CONNECT TO keeper");
        auto s = Session::logon(inst, "keeper", "Keeper1"); // its connection keeps -wal and -shm
        // A second database made by create, so files from create are checked as well as files from
        // open.
        auto other = vnsim::Instance::create("second", "10.2.0.4");
        umask(old);
        auto modeOf = [](const std::string &path) {
            struct stat st {};
            // Keeps only the permission bits; -1 marks a missing file and fails the comparison.
            return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        EXPECT_EQ(modeOf(base + "/made"), 0700);
        EXPECT_EQ(modeOf(dir), 0700);
        for (const char *name : {"default.db", "default.db.seq", "default.db-wal", "default.db-shm", "second.db",
                                 "second.db.seq"})
            EXPECT_EQ(modeOf(dir + "/" + name), 0600) << name;
        // Everything is released so the next mask's run starts with no database open.
        s.reset();
        inst.reset();
        other.reset();
        vnsim::Instance::closeAll();
    }
}

// Database files keep the hashes: their form (SHA-256 of "salt:password" in
// lower-case hex) must stay, or older files would refuse their passwords.
TEST(SimInstance, PasswordHashKeepsItsStoredForm)
{
    struct Case {
        const char *salt, *password, *hash;
    };
    const Case cases[] = {
        {"", "", "e7ac0786668e0ff0f02b62bd04f45ff636fd82db63b1104601c975dc005f3a67"},
        {"0f3a9c", "tiger", "dba17310a3af6bc50204c78dfcb9539ecb2d82acbc8a5e0cc67ac8affc4698ca"},
        {"0f3a9c", "TIGER", "368d3e63c0b2b167bced1eefc5d568c8ea0499eed1b0dd100122187cb0ef94a3"},
        {"s\xC3\xA4lt", "p\xC3\xA4ss:word", "29b07476d90da6bcae9a7f3197309cf294726fc61770974eeb95ffc5b2065463"},
    };
    // The cases pin an empty salt and password, and two passwords differing only in case that must
    // hash apart. They also pin non-ASCII text with a colon inside the password.
    for (const Case &c : cases)
        EXPECT_EQ(vnsim::passwordHash(c.salt, c.password), c.hash) << c.salt << ":" << c.password;
}

TEST_F(SimTest, LogonOutcomes)
{
    // A known SYS password is needed for the SYSDBA logon below.
    inst_->exec("SYS", "ALTER USER sys IDENTIFIED BY Manager1");
    std::string msg;
    EXPECT_EQ(logonError(inst_, "scott", "wrong", LogonMode::Normal, &msg), 1017);
    EXPECT_EQ(msg, "ORA-01017: invalid username/password; logon denied");
    // An unknown user gets the same 1017 as a wrong password.
    EXPECT_EQ(logonError(inst_, "nobody", "tiger"), 1017);
    EXPECT_EQ(logonError(inst_, "scott", "TIGER"), 0); // 10.2: not case-sensitive
    // From 11.1 the password is compared with its case, so TIGER now fails where it passed under
    // 10.2.
    inst_->setProfile("11.1.0.7");
    EXPECT_EQ(logonError(inst_, "scott", "TIGER"), 1017);
    EXPECT_EQ(logonError(inst_, "scott", "tiger"), 0);
    // scott has no SYSDBA yet, so the SYSDBA logon fails with 1031.
    EXPECT_EQ(logonError(inst_, "scott", "tiger", LogonMode::SysDba), 1031);
    auto sys = Session::logon(inst_, "sys", "Manager1", LogonMode::SysDba);
    EXPECT_EQ(sys->user(), "SYS");
    EXPECT_EQ(query(*sys, "SELECT USER, SYS_CONTEXT('USERENV', 'ISDBA') FROM dual"), (Rows{{"SYS", "TRUE"}}));
    // After this grant scott can log on as SYSDBA and lands in the SYS schema.
    exec(*sys, "GRANT SYSDBA TO scott");
    auto scottDba = Session::logon(inst_, "scott", "tiger", LogonMode::SysDba);
    EXPECT_EQ(scottDba->schema(), "SYS");

    inst_->setAccountState("scott", "locked");
    EXPECT_EQ(logonError(inst_, "scott", "tiger", LogonMode::Normal, &msg), 28000);
    EXPECT_EQ(msg, "ORA-28000: the account is locked");
    inst_->setAccountState("scott", "expired");
    EXPECT_EQ(logonError(inst_, "scott", "tiger"), 28001);
    // The 5 days of the grace state go into the warning text, while the logon itself succeeds.
    inst_->setAccountState("scott", "grace", 5);
    std::vector<OraError> warnings;
    // Warnings are collected into the vector rather than thrown.
    auto s = Session::logon(inst_, "scott", "tiger", LogonMode::Normal, &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].code, 28002);
    EXPECT_EQ(warnings[0].message, "ORA-28002: the password will expire within 5 days");
    // The account is reopened so that the SQL ACCOUNT LOCK below is what locks it again.
    inst_->setAccountState("scott", "open");

    // A user without CREATE SESSION.
    inst_->exec("SYS", "CREATE USER nobody IDENTIFIED BY pw");
    // nobody now exists and has the right password but lacks CREATE SESSION, so 1045 replaces the
    // 1017 it got while unknown.
    EXPECT_EQ(logonError(inst_, "nobody", "pw"), 1045);
    // ALTER USER ... ACCOUNT LOCK through SQL.
    exec(*sys, "ALTER USER scott ACCOUNT LOCK");
    EXPECT_EQ(logonError(inst_, "scott", "tiger"), 28000);
}

TEST_F(SimTest, ExternalCredentialsMapToAConfiguredUser)
{
    inst_->exec("SYS", "CREATE USER ops_user IDENTIFIED EXTERNALLY");
    inst_->exec("SYS", "GRANT CONNECT TO ops_user");
    // External logon is matched on the current OS user name.
    const std::string os = vnsim::osUser();
    inst_->mapExternalUser(os, "ops_user");
    // Empty user and password with the last flag set ask for an external logon.
    auto s = Session::logon(inst_, "", "", LogonMode::Normal, nullptr, true);
    EXPECT_EQ(s->user(), "OPS_USER");
    // A password user cannot be entered externally.
    inst_->mapExternalUser(os, "scott");
    EXPECT_THROW(Session::logon(inst_, "", "", LogonMode::Normal, nullptr, true), OraError);
}

TEST_F(TxTest, OtherSessionsSeeOnlyCommittedRows)
{
    exec(*a_, "UPDATE acct SET bal = bal - 10 WHERE id = 1");
    exec(*a_, "INSERT INTO acct VALUES (3, 300)");
    // a sees its own work: 90 + 200 + 300 = 590. b still sees only the committed 100 + 200 = 300.
    EXPECT_EQ(query(*a_, "SELECT SUM(bal) FROM acct"), (Rows{{"590"}}));
    EXPECT_EQ(query(*b_, "SELECT SUM(bal) FROM acct"), (Rows{{"300"}}));
    a_->commit();
    EXPECT_EQ(query(*b_, "SELECT SUM(bal) FROM acct"), (Rows{{"590"}}));
    exec(*a_, "DELETE FROM acct");
    a_->rollback();
    // Rolling back the delete leaves the three committed rows.
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM acct"), (Rows{{"3"}}));
}

TEST_F(TxTest, WritersWaitForTheOtherTransaction)
{
    serialiseWriters();
    exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 1");
    std::string msg;
    auto t0 = std::chrono::steady_clock::now();
    // b touches row 2, not a's row 1, yet waits out the 200 ms limit and fails with 4021, since
    // writers are serialised. The elapsed-time check shows it really waited.
    EXPECT_EQ(errorOf(*b_, "UPDATE acct SET bal = 1 WHERE id = 2", &msg), 4021);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
    // With NOWAIT the same conflict fails at once with 54 instead of waiting.
    EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct FOR UPDATE NOWAIT", &msg), 54);
    EXPECT_EQ(msg, "ORA-00054: resource busy and acquire with NOWAIT specified");
    // Readers never wait.
    EXPECT_EQ(query(*b_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"100"}}));
    // The waiting writer proceeds once the first transaction ends.
    inst_->setLockWait(5000);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        a_->commit();
    });
    // Blocks until the releaser commits, then adds 1 to a's committed 0, which gives the 1 read
    // below.
    EXPECT_EQ(exec(*b_, "UPDATE acct SET bal = bal + 1 WHERE id = 1"), 1u);
    releaser.join();
    b_->commit();
    EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"1"}}));
}

TEST_F(TxTest, NowaitTextChangesIn11g)
{
    inst_->setProfile("11.1.0.7");
    // a locks only row 1, yet b's lock of every row still conflicts; only the message text differs
    // from 10.2.
    exec(*a_, "SELECT * FROM acct WHERE id = 1 FOR UPDATE");
    std::string msg;
    EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct FOR UPDATE NOWAIT", &msg), 54);
    EXPECT_EQ(msg, "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
}

TEST_F(TxTest, SavepointsMoveAndRollBackPartially)
{
    exec(*a_, "SAVEPOINT s1");
    exec(*a_, "UPDATE acct SET bal = 1 WHERE id = 1");
    exec(*a_, "SAVEPOINT s2");
    exec(*a_, "UPDATE acct SET bal = 2 WHERE id = 1");
    exec(*a_, "SAVEPOINT s1"); // moves s1 after the second update
    exec(*a_, "UPDATE acct SET bal = 3 WHERE id = 1");
    // bal went 1, 2, 3. s1 was moved past the second update, so rolling back to it keeps 2, and
    // rolling back to s2 then keeps 1.
    exec(*a_, "ROLLBACK TO s1");
    EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"2"}}));
    exec(*a_, "ROLLBACK WORK TO SAVEPOINT s2");
    EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"1"}}));
    // s1 was after s2 and is gone now.
    std::string msg;
    EXPECT_EQ(errorOf(*a_, "ROLLBACK TO s1", &msg), 1086);
    EXPECT_EQ(msg, "ORA-01086: savepoint 'S1' never established in this session or is invalid");
    // Commit drops every savepoint, so s2 is gone as well.
    a_->commit();
    EXPECT_EQ(errorOf(*a_, "ROLLBACK TO s2"), 1086);
    // b sees 1 because the commit kept the state left by the partial rollbacks.
    EXPECT_EQ(query(*b_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"1"}}));
}

TEST_F(TxTest, SetTransactionRules)
{
    exec(*a_, "SET TRANSACTION READ ONLY");
    // A read-only transaction refuses DML with 1456.
    EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = 0"), 1456);
    // Commit ends the read-only transaction, so the update below is allowed.
    a_->commit();
    exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 1");
    // SET TRANSACTION after an update in the same transaction fails with 1453.
    EXPECT_EQ(errorOf(*a_, "SET TRANSACTION READ ONLY"), 1453);
    a_->rollback();
}

TEST_F(TxTest, SessionEndCommitsByDefaultAndAbandonRollsBack)
{
    exec(*a_, "UPDATE acct SET bal = 7 WHERE id = 1");
    // end commits: b then sees 7, and the ended session answers every call with 1012.
    a_->end();
    EXPECT_EQ(errorOf(*a_, "SELECT 1 FROM dual"), 1012);
    EXPECT_EQ(query(*b_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"7"}}));
    auto c = scott();
    exec(*c, "UPDATE acct SET bal = 8 WHERE id = 1");
    // abandon drops the session without committing: b still sees 7, and c answers 3114.
    c->abandon();
    EXPECT_EQ(errorOf(*c, "SELECT 1 FROM dual"), 3114);
    EXPECT_EQ(query(*b_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"7"}}));
    // With commit on end turned off, destroying d rolls back its 9.
    inst_->setCommitOnSessionEnd(false);
    auto d = scott();
    exec(*d, "UPDATE acct SET bal = 9 WHERE id = 1");
    d.reset();
    EXPECT_EQ(query(*b_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"7"}}));
}

TEST_F(TxTest, CancelStopsAWaitingCall)
{
    serialiseWriters();
    // A 10 s wait means only the cancel can end b's wait within the test's time.
    inst_->setLockWait(10000);
    exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 1");
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        b_->cancel();
    });
    std::string msg;
    // b's blocked update is stopped by the cancel with 1013 long before the lock wait runs out.
    EXPECT_EQ(errorOf(*b_, "UPDATE acct SET bal = 1 WHERE id = 2", &msg), 1013);
    canceller.join();
    a_->rollback();
    // Once a's rollback frees the writers, b updates normally, so the cancel left no lasting
    // state.
    EXPECT_EQ(exec(*b_, "UPDATE acct SET bal = 1 WHERE id = 2"), 1u);
}

TEST_F(TxTest, ManySessionsOnManyThreads)
{
    // Six writers queue on the same row; 20 s keeps any of them from timing out.
    inst_->setLockWait(20000);
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w)
        workers.emplace_back([&] {
            try {
                auto s = scott();
                for (int i = 0; i < 10; ++i) {
                    exec(*s, "UPDATE acct SET bal = bal + 1 WHERE id = 2");
                    query(*s, "SELECT SUM(bal) FROM acct");
                    s->commit();
                }
            } catch (const OraError &) {
                // Any OraError in a worker counts as a failure; the test expects none.
                ++failures;
            }
        });
    for (auto &t : workers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // Each of 6 threads adds 1 ten times: 200 + 60 = 260, so no increment was lost.
    EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 2"), (Rows{{"260"}}));
}

TEST_F(TxTest, JournalAndFaults)
{
    // Starts from an empty journal so only this test's entries are examined.
    inst_->clearJournal();
    inst_->exec("SYS", "CREATE USER j IDENTIFIED BY topsecret");
    exec(*a_, "SELECT COUNT(*) FROM acct");
    auto all = inst_->journal();
    bool sawMasked = false, sawSelect = false;
    for (const auto &e : all) {
        EXPECT_EQ(e.text.find("topsecret"), std::string::npos);
        sawMasked = sawMasked || e.text.find("IDENTIFIED BY ****") != std::string::npos;
        // The SELECT must appear as an execute entry under a's sid with its exact text.
        sawSelect = sawSelect || (e.sid == a_->sid() && e.kind == "execute" && e.text == "SELECT COUNT(*) FROM acct");
    }
    EXPECT_TRUE(sawMasked);
    EXPECT_TRUE(sawSelect);
    // b has run nothing since the clear, so its entries are empty.
    EXPECT_TRUE(inst_->journal(0, b_->sid()).empty());

    // 'from acct' matches 'SELECT * FROM acct' despite the case difference. The fault fires once,
    // so the next identical call passes.
    inst_->addFault("execute", "from acct", 942, 1);
    EXPECT_EQ(errorOf(*a_, "SELECT * FROM acct"), 942);
    EXPECT_EQ(errorOf(*a_, "SELECT * FROM acct"), 0);
    // With kind logon and an empty match text, only the next logon fails.
    inst_->addFault("logon", "", 28001, 1);
    EXPECT_EQ(logonError(inst_, "scott", "tiger"), 28001);
    EXPECT_EQ(logonError(inst_, "scott", "tiger"), 0);
    // Code 0 with 150 raises no error but delays the call; the check allows down to 140 ms.
    inst_->addFault("execute", "", 0, 1, 150);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf(*a_, "SELECT * FROM acct"), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(140));
    inst_->addFault("commit", "", 3114, 1);
    EXPECT_THROW(a_->commit(), OraError);
    // Cleared so no leftover fault reaches the rest of the test run.
    inst_->clearFaults();
}

// The journal masks passwords by tokens: a quoted password with blanks, a
// comment before it, the old password after REPLACE, several at once, and
// those in the statement text of dynamic SQL.
TEST(SimJournal, PasswordsAreMaskedWholeWhateverTheirForm)
{
    struct Case {
        const char *sql, *masked;
    };
    // A quote left unclosed is masked through to the end of the text. A quoted password that runs
    // straight into USING with no blank keeps that join after masking.
    const Case cases[] = {
        {"CREATE USER a IDENTIFIED BY \"my secret pw\"", "CREATE USER a IDENTIFIED BY ****"},
        {"CREATE USER a IDENTIFIED BY /* note */ Hidden2", "CREATE USER a IDENTIFIED BY /* note */ ****"},
        {"create user a identified\n  by -- next line\n  Hidden3 default tablespace users",
         "create user a identified\n  by -- next line\n  **** default tablespace users"},
        {"ALTER USER a IDENTIFIED BY new REPLACE old", "ALTER USER a IDENTIFIED BY **** REPLACE ****"},
        {"ALTER USER a IDENTIFIED BY \"n w\" REPLACE \"o d\";", "ALTER USER a IDENTIFIED BY **** REPLACE ****;"},
        {"ALTER USER a IDENTIFIED BY VALUES '0123ABCD'", "ALTER USER a IDENTIFIED BY VALUES ****"},
        {"GRANT CONNECT TO a, b IDENTIFIED BY pa, pb", "GRANT CONNECT TO a, b IDENTIFIED BY ****, ****"},
        {"CREATE DATABASE LINK l CONNECT TO u IDENTIFIED BY LinkPw USING 'remote'",
         "CREATE DATABASE LINK l CONNECT TO u IDENTIFIED BY **** USING 'remote'"},
        {"CREATE DATABASE LINK l CONNECT TO u IDENTIFIED BY \"Link Pw\"USING 'remote'",
         "CREATE DATABASE LINK l CONNECT TO u IDENTIFIED BY ****USING 'remote'"},
        {"BEGIN EXECUTE IMMEDIATE 'ALTER USER a IDENTIFIED BY \"dyn pw\" REPLACE \"o''ld\"'; END;",
         "BEGIN EXECUTE IMMEDIATE 'ALTER USER a IDENTIFIED BY **** REPLACE ****'; END;"},
        {"BEGIN EXECUTE IMMEDIATE q'[CREATE USER b IDENTIFIED BY Qpw]'; END;",
         "BEGIN EXECUTE IMMEDIATE q'[CREATE USER b IDENTIFIED BY ****]'; END;"},
        {"CREATE USER a IDENTIFIED BY \"never closed", "CREATE USER a IDENTIFIED BY ****"},
        // Nothing to mask: the words alone, in a literal, or externally.
        {"SELECT 'IDENTIFIED BY' FROM dual", "SELECT 'IDENTIFIED BY' FROM dual"},
        {"CREATE USER ops$x IDENTIFIED EXTERNALLY", "CREATE USER ops$x IDENTIFIED EXTERNALLY"},
        {"ALTER USER a IDENTIFIED BY", "ALTER USER a IDENTIFIED BY"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vnsim::maskPasswords(c.sql), c.masked) << c.sql;
}

TEST_F(SimTest, VersionAndSessionViewsFollowTheProfile)
{
    auto s = scott();
    // The fixture's default profile reports 10.2.0.4.0 here.
    EXPECT_EQ(query(*s, "SELECT MAX(VERSION) FROM PRODUCT_COMPONENT_VERSION WHERE UPPER(PRODUCT) LIKE '%ORACLE%'"),
              (Rows{{"10.2.0.4.0"}}));
    EXPECT_EQ(query(*s, "SELECT banner FROM v$version WHERE ROWNUM = 1"),
              (Rows{{"Oracle Database 10g Enterprise Edition Release 10.2.0.4.0 - Production"}}));
    // Changing the profile changes these views for a session that is already open.
    inst_->setProfile("9.2.0.1");
    EXPECT_EQ(query(*s, "SELECT product, version FROM product_component_version WHERE product LIKE 'Oracle%'"),
              (Rows{{"Oracle9i Enterprise Edition ", "9.2.0.1.0"}}));
    EXPECT_EQ(query(*s, "SELECT username, account_status FROM user_users"), (Rows{{"SCOTT", "OPEN"}}));
    EXPECT_EQ(query(*s, "SELECT granted_role, admin_option FROM user_role_privs ORDER BY 1"),
              (Rows{{"CONNECT", "NO"}, {"RESOURCE", "NO"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM session_privs WHERE privilege = 'CREATE SESSION'"), (Rows{{"1"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM all_users WHERE username IN ('SYS', 'SCOTT')"), (Rows{{"2"}}));
    // Under 7.3.4 user_users has no account_status column, so the query fails with 904.
    inst_->setProfile("7.3.4");
    EXPECT_EQ(errorOf(*s, "SELECT account_status FROM user_users"), 904);
}
