// Test aids and concurrency: fault injection, break from another thread,
// dropped sessions, logon states, the statement journal, and several
// sessions on several threads.
#include "ocitest.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <atomic>
#include <chrono>
#include <thread>
#include <pwd.h>
#include <unistd.h>

using namespace ocitest;

namespace {

class OciFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCIF");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
    }
    void TearDown() override { control("fault.clear"); }
    int sid()
    {
        std::string list = control("session.list");
        // the last session listed is ours (sessions are listed in logon order)
        size_t p = list.rfind("sid=");
        return std::stoi(list.substr(p + 4));
    }
    // A thread that breaks c's calls, from `first` on, until `returned`: a
    // break sent before the call began is lost.
    std::thread breakUntilReturned(std::chrono::milliseconds first, const std::atomic<bool> &returned)
    {
        return std::thread([this, first, &returned] {
            std::this_thread::sleep_for(first);
            while (!returned) {
                OCIBreak(c.svc, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    std::string alias_;
    Connection c;
};

} // namespace

TEST_F(OciFaults, InjectedCodesFailTheNextCallOfTheirKindOnce)
{
    struct Case {
        const char *rule;
        int code;
    } cases[] = {{"call=commit code=3113", 3113},
                 {"call=commit code=1012", 1012},
                 {"call=commit code=3114", 3114}};
    for (const auto &k : cases) {
        control(std::string("fault.add ") + k.rule);
        EXPECT_EQ(OCITransCommit(c.svc, c.err, 0), OCI_ERROR) << k.rule;
        EXPECT_EQ(firstCode(c.err), k.code);
        EXPECT_EQ(OCITransCommit(c.svc, c.err, 0), OCI_SUCCESS) << records(c.err);
    }
    // matching by statement class and text, with a count
    control("fault.add call=execute class=select match=dual code=942 count=2");
    EXPECT_EQ(c.exec("SELECT * FROM DUAL"), OCI_ERROR);
    EXPECT_EQ(records(c.err), "ORA-00942: table or view does not exist\n");
    EXPECT_EQ(c.exec("select dummy from dual"), OCI_ERROR);
    EXPECT_EQ(c.exec("SELECT * FROM DUAL"), OCI_SUCCESS) << records(c.err);
    // a global transaction start with an XID in use
    control("fault.add call=transstart code=24757");
    EXPECT_EQ(OCITransStart(c.svc, c.err, 60, OCI_TRANS_NEW), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 24757);
}

TEST_F(OciFaults, StatusFaultsAnswerTheStatusAndTheCallCanBeRepeated)
{
    control("fault.add call=execute status=-3123");
    OCIStmt *st = c.prepare("SELECT * FROM DUAL");
    char v[2];
    OCIDefine *d = nullptr;
    OCIDefineByPos(st, &d, c.err, 1, v, 2, SQLT_CHR, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_STILL_EXECUTING);
    EXPECT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(v[0], 'X');
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciFaults, ADroppedSessionAnswersNotConnected)
{
    control("session.drop sid=" + std::to_string(sid()));
    EXPECT_EQ(c.exec("SELECT * FROM DUAL"), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 3114);
    EXPECT_EQ(OCITransCommit(c.svc, c.err, 0), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 3114);
}

TEST_F(OciFaults, BreakFromAnotherThreadCancelsTheRunningCall)
{
    // Unbroken, the delayed call would answer success.
    control("fault.add call=execute delay=20000");
    std::atomic<bool> returned{false};
    std::thread breaker = breakUntilReturned(std::chrono::milliseconds(150), returned);
    sword rc = c.exec("SELECT * FROM DUAL");
    returned = true;
    breaker.join();
    EXPECT_EQ(rc, OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1013);
    // nothing is left pending: the next call works
    EXPECT_EQ(OCIReset(c.svc, c.err), OCI_SUCCESS);
    EXPECT_EQ(c.exec("SELECT * FROM DUAL"), OCI_SUCCESS) << records(c.err);
    // a break with nothing running does not fail the next call
    EXPECT_EQ(OCIBreak(c.svc, c.err), OCI_SUCCESS);
    EXPECT_EQ(c.exec("SELECT * FROM DUAL"), OCI_SUCCESS) << records(c.err);
}

TEST_F(OciFaults, BreakCancelsALongServerQuery)
{
    c.ok("CREATE TABLE BIG (N NUMBER)");
    OCIStmt *ins = c.prepare("INSERT INTO BIG VALUES (:1)");
    std::vector<int> v(1000);
    for (int i = 0; i < 1000; ++i)
        v[i] = i;
    OCIBind *b = nullptr;
    OCIBindByPos(ins, &b, c.err, 1, v.data(), 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                 0);
    ASSERT_EQ(OCIStmtExecute(c.svc, ins, c.err, 1000, 0, nullptr, nullptr, 0), OCI_SUCCESS)
        << records(c.err);
    OCIHandleFree(ins, OCI_HTYPE_STMT);
    OCIStmt *st = c.prepare("SELECT COUNT(*) FROM BIG A, BIG B, BIG C");
    int n = 0;
    OCIDefine *d = nullptr;
    OCIDefineByPos(st, &d, c.err, 1, &n, 4, SQLT_INT, nullptr, nullptr, nullptr, 0);
    std::atomic<bool> returned{false};
    std::thread breaker = breakUntilReturned(std::chrono::milliseconds(300), returned);
    sword rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0);
    returned = true;
    breaker.join();
    OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ(rc, OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1013);
    OCIReset(c.svc, c.err);
    EXPECT_EQ(c.exec("SELECT * FROM DUAL"), OCI_SUCCESS) << records(c.err);
}

TEST_F(OciFaults, LogonStatesGiveTheirCodes)
{
    control("account.set alias=" + alias_ + " user=" + std::string(kUser) + " state=grace days=5");
    Connection grace;
    EXPECT_EQ(grace.logon(alias_, kUser, kPassword), OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(firstCode(grace.err), 28002);
    control("account.set alias=" + alias_ + " user=" + std::string(kUser) + " state=locked");
    Connection locked;
    EXPECT_EQ(locked.logon(alias_, kUser, kPassword), OCI_ERROR);
    EXPECT_EQ(firstCode(locked.err), 28000);
    control("account.set alias=" + alias_ + " user=" + std::string(kUser) + " state=open");
    control("fault.add call=logon code=1017");
    Connection refused;
    EXPECT_EQ(refused.logon(alias_, kUser, kPassword), OCI_ERROR);
    EXPECT_EQ(firstCode(refused.err), 1017);
}

TEST_F(OciFaults, TheJournalRecordsStatementsWithPasswordsMasked)
{
    control("journal.clear alias=" + alias_);
    c.exec("SELECT 'journal-mark' FROM DUAL");
    c.exec("ALTER USER OCIUSER IDENTIFIED BY secret1");
    OCIStmt *st = c.prepare("SELECT 'fetched' FROM DUAL");
    char v[8];
    OCIDefine *d = nullptr;
    OCIDefineByPos(st, &d, c.err, 1, v, 8, SQLT_CHR, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, 0), OCI_SUCCESS);
    ASSERT_EQ(OCIStmtFetch(st, c.err, 5, OCI_FETCH_NEXT, 0), OCI_NO_DATA);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    std::string j = control("journal.read alias=" + alias_ + " sid=" + std::to_string(sid()));
    EXPECT_NE(j.find("SELECT 'journal-mark' FROM DUAL"), std::string::npos) << j;
    EXPECT_NE(j.find("IDENTIFIED BY ****"), std::string::npos) << j;
    EXPECT_EQ(j.find("secret1"), std::string::npos) << j;
    EXPECT_NE(j.find("\tfetch\t0\t1\tSELECT 'fetched' FROM DUAL"), std::string::npos) << j;
}

TEST_F(OciFaults, SessionsOnSeveralThreadsRunAtTheSameTime)
{
    const int threads = 4, rounds = 30;
    for (int t = 0; t < threads; ++t)
        c.ok("CREATE TABLE W" + std::to_string(t) + " (N NUMBER)");
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            Connection w;
            if (w.logon(alias_, kUser, kPassword) != OCI_SUCCESS) {
                ++failures;
                return;
            }
            for (int i = 0; i < rounds; ++i) {
                std::string table = "W" + std::to_string(t);
                if (w.exec("INSERT INTO " + table + " VALUES (" + std::to_string(i) + ")") !=
                    OCI_SUCCESS)
                    ++failures;
                if (OCITransCommit(w.svc, w.err, 0) != OCI_SUCCESS)
                    ++failures;
                if (w.exec("SELECT COUNT(*) FROM " + table) != OCI_SUCCESS)
                    ++failures;
            }
        });
    }
    for (auto &th : pool)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(c.scalar("SELECT (SELECT COUNT(*) FROM W0) + (SELECT COUNT(*) FROM W3) FROM DUAL"),
              2 * rounds);
}

TEST_F(OciFaults, ProfileAndBannerFollowControl)
{
    control("profile.set alias=" + alias_ + " server=9.2.0.1");
    Connection v9;
    ASSERT_EQ(v9.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(v9.err);
    OraText banner[1024] = {0};
    OCIServerVersion(v9.srv, v9.err, banner, sizeof banner, OCI_HTYPE_SERVER);
    EXPECT_NE(std::string(reinterpret_cast<char *>(banner)).find("9.2.0.1"), std::string::npos)
        << banner;
    control("profile.set alias=" + alias_ + " banner=\"Oracle8i Release 8.1.7.4.0 - Production\"");
    OCIServerVersion(v9.srv, v9.err, banner, sizeof banner, OCI_HTYPE_SERVER);
    EXPECT_STREQ(reinterpret_cast<char *>(banner), "Oracle8i Release 8.1.7.4.0 - Production");
    // a small buffer still gets a terminated text
    OraText small[8];
    OCIServerVersion(v9.srv, v9.err, small, sizeof small, OCI_HTYPE_SERVER);
    EXPECT_STREQ(reinterpret_cast<char *>(small), "Oracle8");
}

TEST_F(OciFaults, ResourceCountersShowLiveHandlesAndTombstonesStayInvalid)
{
    auto count = [](const std::string &kind) {
        std::string r = control("resources.read");
        size_t p = r.find(kind + "=");
        return p == std::string::npos ? 0 : std::stoi(r.substr(p + kind.size() + 1));
    };
    int before = count("stmt");
    std::vector<OCIStmt *> stmts(5);
    for (auto &s : stmts)
        s = c.prepare("SELECT * FROM DUAL");
    EXPECT_EQ(count("stmt"), before + 5);
    for (auto &s : stmts)
        EXPECT_EQ(OCIHandleFree(s, OCI_HTYPE_STMT), OCI_SUCCESS);
    EXPECT_EQ(count("stmt"), before);
    for (auto &s : stmts)
        EXPECT_EQ(OCIStmtExecute(c.svc, s, c.err, 0, 0, nullptr, nullptr, 0), OCI_INVALID_HANDLE);
}

TEST_F(OciFaults, AKilledSessionAnswersOnceThenIsGone)
{
    control("session.kill sid=" + std::to_string(sid()));
    EXPECT_EQ(c.exec("SELECT * FROM DUAL"), OCI_ERROR);
    EXPECT_EQ(records(c.err), "ORA-00028: your session has been killed\n");
    EXPECT_EQ(OCITransRollback(c.svc, c.err, 0), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1012);
}

TEST_F(OciFaults, TheSimulatedClockDrivesSysdate)
{
    control("clock.set time=\"2001-02-03 04:05:06\"");
    OCIStmt *st = c.prepare("SELECT SYSDATE FROM DUAL");
    unsigned char d[7] = {0};
    OCIDefine *def = nullptr;
    OCIDefineByPos(st, &def, c.err, 1, d, 7, SQLT_DAT, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS)
        << records(c.err);
    const unsigned char want[7] = {120, 101, 2, 3, 5, 6, 7};
    EXPECT_EQ(0, std::memcmp(d, want, 7));
    control("clock.advance seconds=3600");
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS);
    EXPECT_EQ(d[4], 6); // hour 5 + 1
    control("clock.real");
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciFaults, JournalMarksAndDumps)
{
    control("journal.mark alias=" + alias_ + " label=before-dump");
    std::string path = std::string(TEST_BINARY_DIR) + "/journal-dump.txt";
    // A dump over an older file readable by all, under a umask that keeps
    // nothing back: the statements are still the owner's alone.
    FILE *old = std::fopen(path.c_str(), "w");
    ASSERT_NE(old, nullptr);
    std::fputs("older dump\n", old);
    std::fclose(old);
    ::chmod(path.c_str(), 0644);
    const mode_t mask = ::umask(0);
    control("journal.dump alias=" + alias_ + " path=" + path);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_NE(text.find("mark\t0\t0\tbefore-dump"), std::string::npos) << text;
    EXPECT_EQ(text.find("older dump"), std::string::npos) << text;
    EXPECT_EQ(text.find(kPassword), std::string::npos);
}

TEST_F(OciFaults, SysdbaNeedsThePasswordFileAndExternalLogonNeedsAMapping)
{
    Connection sysdba;
    EXPECT_EQ(sysdba.logon(alias_, kUser, kPassword, OCI_SYSDBA), OCI_ERROR);
    EXPECT_EQ(firstCode(sysdba.err), 1031);

    Connection unmapped;
    EXPECT_EQ(unmapped.logon(alias_, "", ""), OCI_ERROR);
    EXPECT_EQ(firstCode(unmapped.err), 1017);

    // the process's real user (not $USER) maps to an externally identified account
    struct passwd pw {}, *found = nullptr;
    char buf[16384];
    ASSERT_EQ(getpwuid_r(getuid(), &pw, buf, sizeof buf, &found), 0);
    ASSERT_NE(found, nullptr);
    const std::string os = found->pw_name;
    control("exec alias=" + alias_ + " user=SYS sql=\"CREATE USER EXTUSER IDENTIFIED EXTERNALLY\"");
    control("exec alias=" + alias_ + " user=SYS sql=\"GRANT CONNECT TO EXTUSER\"");
    control("extauth.map alias=" + alias_ + " os=" + os + " user=EXTUSER");
    Connection mapped;
    ASSERT_EQ(mapped.logon(alias_, "", ""), OCI_SUCCESS) << records(mapped.err);
    OCIStmt *st = mapped.prepare("SELECT USER FROM DUAL");
    char name[31];
    ub2 len = 0;
    OCIDefine *d = nullptr;
    OCIDefineByPos(st, &d, mapped.err, 1, name, 30, SQLT_CHR, nullptr, &len, nullptr, 0);
    ASSERT_EQ(OCIStmtExecute(mapped.svc, st, mapped.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS)
        << records(mapped.err);
    EXPECT_EQ(std::string(name, len), "EXTUSER");
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

// A kill fault ends the client by SIGKILL, before the call or while it runs;
// the database file then holds what the last commit left, nothing of the
// work after it.
TEST(OciKillFault, AKilledClientLeavesTheDatabaseAsItsLastCommitLeftIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string file = std::string(TEST_BINARY_DIR) + "/simkill.db";
    struct Case {
        const char *rule;
        const char *rows;
    } cases[] = {
        {"call=execute match=\"VALUES (3)\" kill=0", "1,2"},
        {"call=execute class=commit kill=0 after=2", "1,2"},
        // While the long insert runs, after the third row was committed.
        {"call=execute match=\"CONNECT BY\" kill=20", "1,2,3"},
    };
    // The child runs the test again up to its case: what the parent does
    // between the cases is not for it.
    const bool child = !::testing::GTEST_FLAG(internal_run_death_test).empty();
    for (const Case &k : cases) {
        if (!child)
            for (const char *suffix : {"", "-wal", "-shm", ".seq"})
                std::remove((file + suffix).c_str());
        EXPECT_EXIT(
            {
                // A failure here shows on the standard error, as the parent
                // reads the child's.
                auto must = [](const std::string &cmd) {
                    char reply[512];
                    if (SimControl(cmd.c_str(), reply, sizeof reply) != 0) {
                        std::fprintf(stderr, "%s: %s\n", cmd.c_str(), reply);
                        std::_Exit(3);
                    }
                };
                must("instance.create alias=KILLF profile=10.2.0.4 file=" + file);
                must(std::string("exec alias=KILLF user=SYS sql=\"CREATE USER ") + kUser + " IDENTIFIED BY " +
                     kPassword + "\"");
                must(std::string("exec alias=KILLF user=SYS sql=\"GRANT CONNECT, RESOURCE TO ") + kUser + "\"");
                must(std::string("exec alias=KILLF user=") + kUser + " sql=\"CREATE TABLE K (N NUMBER)\"");
                must(std::string("fault.add ") + k.rule);
                Connection c;
                if (c.logon("KILLF", kUser, kPassword) != OCI_SUCCESS)
                    std::_Exit(4);
                for (const char *sql : {"INSERT INTO K VALUES (1)", "COMMIT", "INSERT INTO K VALUES (2)", "COMMIT",
                                        "INSERT INTO K VALUES (3)", "COMMIT",
                                        "INSERT INTO K SELECT LEVEL + 100 FROM DUAL CONNECT BY LEVEL <= 400000",
                                        "COMMIT"})
                    if (c.exec(sql) != OCI_SUCCESS) {
                        std::fprintf(stderr, "%s: %s\n", sql, records(c.err).c_str());
                        std::_Exit(5);
                    }
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "")
            << k.rule;
        if (child)
            continue;
        control("instance.create alias=KILLF2 profile=10.2.0.4 file=" + file);
        Connection c;
        ASSERT_EQ(c.logon("KILLF2", kUser, kPassword), OCI_SUCCESS) << records(c.err);
        std::string rows;
        OCIStmt *st = c.prepare("SELECT N FROM K ORDER BY N");
        char v[16] = {};
        OCIDefine *d = nullptr;
        OCIDefineByPos(st, &d, c.err, 1, v, sizeof v, SQLT_STR, nullptr, nullptr, nullptr, 0);
        ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, 0), OCI_SUCCESS) << records(c.err);
        while (OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT) == OCI_SUCCESS)
            rows += (rows.empty() ? "" : ",") + std::string(v);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        EXPECT_EQ(rows, k.rows) << k.rule;
        c.logoff();
        control("instance.drop");
    }
}
