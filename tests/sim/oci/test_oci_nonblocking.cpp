// Non-blocking mode: execute and fetch answer OCI_STILL_EXECUTING while the
// server works, the same call again gives the real answer, other calls wait
// their turn (ORA-03127), and a break ends the call with ORA-01013.
#include "ocitest.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace ocitest;

namespace
{

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t0)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// The instance's sleeps of DBMS_LOCK so far: all that ended, and those of
// them that ran their whole time rather than being broken.
struct SleepCounts {
    int ended = 0, ranOut = 0;
};

SleepCounts sleepCounts(Connection &on)
{
    return {on.scalar("SELECT NVL(SUM(TOTAL_WAITS), 0) FROM V$SYSTEM_EVENT WHERE EVENT = 'PL/SQL lock timer'"),
            on.scalar("SELECT NVL(SUM(TOTAL_TIMEOUTS), 0) FROM V$SYSTEM_EVENT WHERE EVENT = 'PL/SQL lock timer'")};
}

ub1 modeOf(void *handle, ub4 type, OCIError *err)
{
    ub1 mode = 9;
    EXPECT_EQ(OCIAttrGet(handle, type, &mode, nullptr, OCI_ATTR_NONBLOCKING_MODE, err),
              OCI_SUCCESS);
    return mode;
}

void setNonBlocking(Connection &c, bool on)
{
    if ((modeOf(c.svc, OCI_HTYPE_SVCCTX, c.err) != 0) != on) {
        ASSERT_EQ(OCIAttrSet(c.svc, OCI_HTYPE_SVCCTX, nullptr, 0, OCI_ATTR_NONBLOCKING_MODE, c.err),
                  OCI_SUCCESS);
    }
}

// Calls f again while it answers OCI_STILL_EXECUTING; stills counts those
// answers. brokenAfter > 0 sends a break after that many.
sword untilDone(const std::function<sword()> &f, int &stills, Connection *breakOn = nullptr,
                int brokenAfter = 0)
{
    stills = 0;
    for (;;) {
        sword rc = f();
        if (rc != OCI_STILL_EXECUTING)
            return rc;
        if (++stills == brokenAfter && breakOn) {
            EXPECT_EQ(OCIBreak(breakOn->svc, breakOn->err), OCI_SUCCESS);
        }
    }
}

sword execute(Connection &c, OCIStmt *st, ub4 iters, int &stills, ub4 mode = OCI_DEFAULT)
{
    return untilDone(
        [&] { return OCIStmtExecute(c.svc, st, c.err, iters, 0, nullptr, nullptr, mode); }, stills);
}

sword fetch(Connection &c, OCIStmt *st, ub4 rows, int &stills)
{
    return untilDone([&] { return OCIStmtFetch(st, c.err, rows, OCI_FETCH_NEXT, OCI_DEFAULT); },
                     stills);
}

class OciNonBlocking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCINB");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
        c.ok("CREATE TABLE NB (ID NUMBER PRIMARY KEY, NAME VARCHAR2(20), DOC CLOB)");
        c.ok("INSERT INTO NB VALUES (1, 'one', 'first document')");
        c.ok("INSERT INTO NB VALUES (2, 'two', NULL)");
        c.commit();
    }
    // Lets the test's user read the instance's wait figures.
    void grantDictionary()
    {
        control("exec alias=" + alias_ + " user=SYS sql=\"GRANT SELECT ANY DICTIONARY TO " + kUser + "\"");
    }
    std::string alias_;
    Connection c;
};

// A conversation covering DDL, array DML with binds, a query fetched in
// blocks, PL/SQL with an OUT bind, a LOB read and a failing statement; what
// the client saw, as text.
std::string conversation(Connection &c)
{
    std::string out;
    int stills = 0;
    auto say = [&](const std::string &what, sword rc) {
        out += what + "=" + std::to_string(rc);
        if (rc == OCI_ERROR)
            out += " " + records(c.err);
        out += "\n";
    };
    OCIStmt *ddl = c.prepare("CREATE TABLE CONV (N NUMBER, S VARCHAR2(10))");
    say("ddl", execute(c, ddl, 1, stills));
    OCIHandleFree(ddl, OCI_HTYPE_STMT);

    OCIStmt *ins = c.prepare("INSERT INTO CONV VALUES (:N, :S)");
    int ns[3] = {10, 20, 30};
    char ss[3][10] = {"ten", "twenty", "thirty"};
    ub2 lens[3] = {3, 6, 6};
    OCIBind *b = nullptr;
    OCIBindByName(ins, &b, c.err, reinterpret_cast<const OraText *>(":N"), 2, ns, 4, SQLT_INT,
                  nullptr, nullptr, nullptr, 0, nullptr, 0);
    OCIBindByName(ins, &b, c.err, reinterpret_cast<const OraText *>(":S"), 2, ss, 10, SQLT_CHR,
                  nullptr, lens, nullptr, 0, nullptr, 0);
    say("insert", execute(c, ins, 3, stills));
    ub4 rows = 0;
    OCIAttrGet(ins, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, c.err);
    out += "inserted=" + std::to_string(rows) + "\n";
    OCIHandleFree(ins, OCI_HTYPE_STMT);

    OCIStmt *q = c.prepare("SELECT S FROM CONV WHERE N > :LO ORDER BY N");
    int lo = 5;
    OCIBindByName(q, &b, c.err, reinterpret_cast<const OraText *>(":LO"), 3, &lo, 4, SQLT_INT,
                  nullptr, nullptr, nullptr, 0, nullptr, 0);
    char names[2][10] = {};
    ub2 nameLens[2] = {};
    OCIDefine *d = nullptr;
    OCIDefineByPos(q, &d, c.err, 1, names, 10, SQLT_CHR, nullptr, nameLens, nullptr, 0);
    say("query", execute(c, q, 2, stills));
    out += std::string(names[0], nameLens[0]) + "," + std::string(names[1], nameLens[1]) + "\n";
    say("fetch", fetch(c, q, 2, stills));
    out += std::string(names[0], nameLens[0]) + "\n";
    say("fetch2",
        untilDone([&] { return OCIStmtFetch2(q, c.err, 1, OCI_FETCH_NEXT, 0, 0); }, stills));
    OCIHandleFree(q, OCI_HTYPE_STMT);

    OCIStmt *blk = c.prepare("BEGIN :O := :I * 2; END;");
    int in = 21, o = 0;
    OCIBindByName(blk, &b, c.err, reinterpret_cast<const OraText *>(":I"), 2, &in, 4, SQLT_INT,
                  nullptr, nullptr, nullptr, 0, nullptr, 0);
    OCIBindByName(blk, &b, c.err, reinterpret_cast<const OraText *>(":O"), 2, &o, 4, SQLT_INT,
                  nullptr, nullptr, nullptr, 0, nullptr, 0);
    say("plsql", execute(c, blk, 1, stills));
    out += "out=" + std::to_string(o) + "\n";
    OCIHandleFree(blk, OCI_HTYPE_STMT);

    OCILobLocator *loc = nullptr;
    OCIDescriptorAlloc(c.env, reinterpret_cast<void **>(&loc), OCI_DTYPE_LOB, 0, nullptr);
    OCIStmt *lq = c.prepare("SELECT DOC FROM NB WHERE ID = 1");
    OCIDefineByPos(lq, &d, c.err, 1, &loc, sizeof(void *), SQLT_CLOB, nullptr, nullptr, nullptr, 0);
    say("lobquery", execute(c, lq, 1, stills));
    char buf[64] = {};
    ub4 amt = sizeof buf;
    say("lobread", OCILobRead(c.svc, c.err, loc, &amt, 1, buf, sizeof buf, nullptr, nullptr, 0,
                              SQLCS_IMPLICIT));
    out += std::string(buf, amt) + "\n";
    OCIHandleFree(lq, OCI_HTYPE_STMT);
    OCIDescriptorFree(loc, OCI_DTYPE_LOB);

    OCIStmt *bad = c.prepare("SELECT NOPE FROM CONV");
    say("bad", execute(c, bad, 0, stills));
    ub2 offset = 0;
    OCIAttrGet(c.err, OCI_HTYPE_ERROR, &offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET, c.err);
    out += "offset=" + std::to_string(offset) + "\n";
    OCIHandleFree(bad, OCI_HTYPE_STMT);
    say("commit", OCITransCommit(c.svc, c.err, 0));
    return out;
}

} // namespace

TEST_F(OciNonBlocking, TheModeBelongsToTheServerAndEachSetSwitchesIt)
{
    EXPECT_EQ(modeOf(c.svc, OCI_HTYPE_SVCCTX, c.err), 0);
    ASSERT_EQ(OCIAttrSet(c.svc, OCI_HTYPE_SVCCTX, nullptr, 0, OCI_ATTR_NONBLOCKING_MODE, c.err),
              OCI_SUCCESS);
    EXPECT_EQ(modeOf(c.svc, OCI_HTYPE_SVCCTX, c.err), 1);
    EXPECT_EQ(modeOf(c.srv, OCI_HTYPE_SERVER, c.err), 1);
    ASSERT_EQ(OCIAttrSet(c.srv, OCI_HTYPE_SERVER, nullptr, 0, OCI_ATTR_NONBLOCKING_MODE, c.err),
              OCI_SUCCESS);
    EXPECT_EQ(modeOf(c.svc, OCI_HTYPE_SVCCTX, c.err), 0);
    // A context with no server yet has no connection to switch.
    OCISvcCtx *bare = nullptr;
    ASSERT_EQ(OCIHandleAlloc(c.env, reinterpret_cast<void **>(&bare), OCI_HTYPE_SVCCTX, 0, nullptr),
              OCI_SUCCESS);
    EXPECT_EQ(OCIAttrSet(bare, OCI_HTYPE_SVCCTX, nullptr, 0, OCI_ATTR_NONBLOCKING_MODE, c.err),
              OCI_SUCCESS);
    EXPECT_EQ(modeOf(bare, OCI_HTYPE_SVCCTX, c.err), 0);
    OCIHandleFree(bare, OCI_HTYPE_SVCCTX);
}

TEST_F(OciNonBlocking, StatementsAnswerAlikeInBothModes)
{
    const std::string blocking = conversation(c);
    EXPECT_NE(blocking.find("inserted=3\n"), std::string::npos) << blocking;
    EXPECT_NE(blocking.find("ten,twenty\nfetch=100\nthirty\n"), std::string::npos) << blocking;
    EXPECT_NE(blocking.find("fetch2=-1 ORA-01002"), std::string::npos) << blocking;
    EXPECT_NE(blocking.find("out=42\n"), std::string::npos) << blocking;
    EXPECT_NE(blocking.find("first document\n"), std::string::npos) << blocking;
    EXPECT_NE(blocking.find("ORA-00904"), std::string::npos) << blocking;
    EXPECT_NE(blocking.find("offset=7\n"), std::string::npos) << blocking;

    Connection nb;
    ASSERT_EQ(nb.logon(freshInstance("OCINB"), kUser, kPassword), OCI_SUCCESS);
    nb.ok("CREATE TABLE NB (ID NUMBER PRIMARY KEY, NAME VARCHAR2(20), DOC CLOB)");
    nb.ok("INSERT INTO NB VALUES (1, 'one', 'first document')");
    setNonBlocking(nb, true);
    EXPECT_EQ(conversation(nb), blocking);
}

TEST_F(OciNonBlocking, ALongCallAnswersStillExecutingAndOtherCallsWaitTheirTurn)
{
    setNonBlocking(c, true);
    OCIStmt *st = c.prepare("BEGIN DBMS_LOCK.SLEEP(0.3); END;");
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
              OCI_STILL_EXECUTING);
    // The session is busy: anything but the same call again must wait.
    OCIStmt *other = c.prepare("SELECT * FROM DUAL");
    struct Case {
        const char *what;
        std::function<sword()> call;
    } cases[] = {
        {"commit", [&] { return OCITransCommit(c.svc, c.err, 0); }},
        {"rollback", [&] { return OCITransRollback(c.svc, c.err, 0); }},
        {"another execute",
         [&] { return OCIStmtExecute(c.svc, other, c.err, 0, 0, nullptr, nullptr, 0); }},
        {"a fetch of the same statement",
         [&] { return OCIStmtFetch(st, c.err, 1, OCI_FETCH_NEXT, 0); }},
        {"session end", [&] { return OCISessionEnd(c.svc, c.err, c.ses, 0); }},
    };
    for (auto &k : cases) {
        EXPECT_EQ(k.call(), OCI_ERROR) << k.what;
        EXPECT_EQ(firstCode(c.err), 3127) << k.what;
    }
    int stills = 0;
    EXPECT_EQ(execute(c, st, 1, stills), OCI_SUCCESS) << records(c.err);
    EXPECT_GE(stills, 1);
    // Answered: the session takes new calls again (a loaded machine may make
    // even this one answer that it is still executing before it ends).
    int otherStills = 0;
    EXPECT_EQ(execute(c, other, 0, otherStills), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(OCITransCommit(c.svc, c.err, 0), OCI_SUCCESS) << records(c.err);
    OCIHandleFree(other, OCI_HTYPE_STMT);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciNonBlocking, ABreakEndsThePendingCallAndResetReadiesTheSession)
{
    Connection holder; // keeps a row locked for the lock-wait case
    ASSERT_EQ(holder.logon(alias_, kUser, kPassword), OCI_SUCCESS);
    holder.ok("UPDATE NB SET NAME = 'held' WHERE ID = 2");
    c.ok("CREATE TABLE BIG AS SELECT LEVEL N FROM DUAL CONNECT BY LEVEL <= 300");
    ASSERT_EQ(c.scalar("SELECT COUNT(*) FROM BIG"), 300);
    struct Case {
        const char *sql;
        bool fetchFirst; // the long work is in the second fetch
    } cases[] = {
        {"BEGIN DBMS_LOCK.SLEEP(30); END;", false},
        {"SELECT COUNT(*) FROM BIG A, BIG B, BIG C, BIG D", false},
        // The server reads a row ahead: the third row is the long one.
        {"SELECT 1 FROM DUAL UNION ALL SELECT 2 FROM DUAL UNION ALL "
         "SELECT COUNT(*) FROM BIG A, BIG B, BIG C, BIG D",
         true},
        {"UPDATE NB SET NAME = 'mine' WHERE ID = 2", false},
    };
    for (const auto &k : cases) {
        c.ok("INSERT INTO NB (ID, NAME) VALUES (3, 'kept')");
        setNonBlocking(c, true);
        int stills = 0;
        OCIStmt *st = c.prepare(k.sql);
        int n = 0;
        OCIDefine *d = nullptr;
        if (k.fetchFirst) {
            OCIDefineByPos(st, &d, c.err, 1, &n, 4, SQLT_INT, nullptr, nullptr, nullptr, 0);
            ASSERT_EQ(execute(c, st, 1, stills), OCI_SUCCESS) << records(c.err);
        }
        const ub4 iters = c.iters(st);
        sword rc = untilDone(
            [&] {
                return k.fetchFirst
                           ? OCIStmtFetch(st, c.err, 1, OCI_FETCH_NEXT, 0)
                           : OCIStmtExecute(c.svc, st, c.err, iters, 0, nullptr, nullptr, 0);
            },
            stills, &c, 3);
        EXPECT_EQ(rc, OCI_ERROR) << k.sql;
        EXPECT_EQ(firstCode(c.err), 1013) << k.sql << ": " << records(c.err);
        // Until the reset the interrupted call still owns the session.
        EXPECT_EQ(OCITransCommit(c.svc, c.err, 0), OCI_ERROR) << k.sql;
        EXPECT_EQ(firstCode(c.err), 3127) << k.sql;
        ASSERT_EQ(OCIReset(c.svc, c.err), OCI_SUCCESS);
        setNonBlocking(c, false);
        // The cancelled call alone is undone; the transaction's earlier
        // work is kept.
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM NB WHERE ID = 3 AND NAME = 'kept'"), 1) << k.sql;
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM NB WHERE NAME = 'mine'"), 0) << k.sql;
        OCIHandleFree(st, OCI_HTYPE_STMT);
        ASSERT_EQ(OCITransRollback(c.svc, c.err, 0), OCI_SUCCESS) << records(c.err);
    }
    holder.ok("ROLLBACK");
}

TEST_F(OciNonBlocking, AResetAloneGivesUpTheCallStillRunning)
{
    grantDictionary();
    const SleepCounts before = sleepCounts(c);
    setNonBlocking(c, true);
    OCIStmt *st = c.prepare("BEGIN DBMS_LOCK.SLEEP(30); END;");
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_STILL_EXECUTING);
    ASSERT_EQ(OCIReset(c.svc, c.err), OCI_SUCCESS);
    setNonBlocking(c, false);
    // The sleep had ended when the reset came back, broken.
    const SleepCounts after = sleepCounts(c);
    EXPECT_EQ(after.ended, before.ended + 1);
    EXPECT_EQ(after.ranOut, before.ranOut);
    setNonBlocking(c, true);
    // The same statement runs as a new call afterwards.
    OCIStmtPrepare(st, c.err, reinterpret_cast<const OraText *>("SELECT * FROM DUAL"), 18,
                   OCI_NTV_SYNTAX, 0);
    int stills = 0;
    EXPECT_EQ(execute(c, st, 0, stills), OCI_SUCCESS) << records(c.err);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciNonBlocking, FreeingDuringAPendingCallStopsItSafely)
{
    enum class Free { Statement, Session, Environment };
    grantDictionary();
    for (Free what : {Free::Statement, Free::Session, Free::Environment}) {
        Connection x;
        ASSERT_EQ(x.logon(alias_, kUser, kPassword), OCI_SUCCESS);
        const SleepCounts before = sleepCounts(c);
        setNonBlocking(x, true);
        OCIStmt *st = x.prepare("BEGIN DBMS_LOCK.SLEEP(30); END;");
        ASSERT_EQ(OCIStmtExecute(x.svc, st, x.err, 1, 0, nullptr, nullptr, 0), OCI_STILL_EXECUTING);
        switch (what) {
        case Free::Statement:
            EXPECT_EQ(OCIHandleFree(st, OCI_HTYPE_STMT), OCI_SUCCESS);
            setNonBlocking(x, false);
            EXPECT_EQ(x.scalar("SELECT COUNT(*) FROM NB"), 2) << records(x.err);
            break;
        case Free::Session:
            EXPECT_EQ(OCIHandleFree(x.ses, OCI_HTYPE_SESSION), OCI_SUCCESS);
            EXPECT_EQ(OCIStmtExecute(x.svc, st, x.err, 1, 0, nullptr, nullptr, 0), OCI_ERROR);
            x.loggedOn = false;
            break;
        case Free::Environment:
            EXPECT_EQ(OCIHandleFree(x.env, OCI_HTYPE_ENV), OCI_SUCCESS);
            x.env = nullptr;
            break;
        }
        // The sleep had ended when the freeing came back, broken.
        const SleepCounts after = sleepCounts(c);
        EXPECT_EQ(after.ended, before.ended + 1) << int(what);
        EXPECT_EQ(after.ranOut, before.ranOut) << int(what);
    }
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM NB"), 2);
}

// Calls of several sessions run at once: one waiting for a row lock must
// not keep the call that frees the lock from running, nor may many short
// calls in a row wait behind it.
TEST_F(OciNonBlocking, ACallWaitingForALockHoldsUpNoOtherSession)
{
    Connection holder;
    ASSERT_EQ(holder.logon(alias_, kUser, kPassword), OCI_SUCCESS);
    setNonBlocking(holder, true);
    setNonBlocking(c, true);
    int stills = 0;
    OCIStmt *lock = holder.prepare("UPDATE NB SET NAME = 'held' WHERE ID = 1");
    ASSERT_EQ(execute(holder, lock, 1, stills), OCI_SUCCESS) << records(holder.err);

    OCIStmt *mine = c.prepare("UPDATE NB SET NAME = 'mine' WHERE ID = 1");
    auto runMine = [&] { return OCIStmtExecute(c.svc, mine, c.err, 1, 0, nullptr, nullptr, 0); };
    ASSERT_EQ(runMine(), OCI_STILL_EXECUTING);

    // Short calls of the holder, then its commit, while the update waits.
    const auto t0 = Clock::now();
    OCIStmt *count = holder.prepare("SELECT COUNT(*) FROM NB");
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(execute(holder, count, 0, stills), OCI_SUCCESS) << records(holder.err);
        EXPECT_EQ(runMine(), OCI_STILL_EXECUTING);
    }
    OCIStmt *commit = holder.prepare("COMMIT");
    sword rc = OCI_STILL_EXECUTING;
    while (rc == OCI_STILL_EXECUTING && msSince(t0) < 10000)
        rc = OCIStmtExecute(holder.svc, commit, holder.err, 1, 0, nullptr, nullptr, 0);
    if (rc == OCI_STILL_EXECUTING) {
        // Stuck behind the waiting update: free both before failing.
        OCIBreak(c.svc, c.err);
        while (runMine() == OCI_STILL_EXECUTING) {
        }
        OCIReset(c.svc, c.err);
        while (OCIStmtExecute(holder.svc, commit, holder.err, 1, 0, nullptr, nullptr, 0) ==
               OCI_STILL_EXECUTING) {
        }
        FAIL() << "the commit waited behind the other session's lock wait";
    }
    EXPECT_EQ(rc, OCI_SUCCESS) << records(holder.err);

    // Freed, the update goes through.
    EXPECT_EQ(untilDone(runMine, stills), OCI_SUCCESS) << records(c.err);
    setNonBlocking(c, false);
    c.commit();
    setNonBlocking(holder, false);
    EXPECT_EQ(holder.scalar("SELECT COUNT(*) FROM NB WHERE ID = 1 AND NAME = 'mine'"), 1);
    for (OCIStmt *st : {lock, mine, count, commit})
        OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciNonBlocking, OtherCallsStaySynchronous)
{
    c.ok("UPDATE NB SET NAME = 'x' WHERE ID = 1");
    setNonBlocking(c, true);
    EXPECT_EQ(OCITransCommit(c.svc, c.err, 0), OCI_SUCCESS);
    EXPECT_EQ(OCITransRollback(c.svc, c.err, 0), OCI_SUCCESS);
    OraText banner[256];
    EXPECT_EQ(OCIServerVersion(c.srv, c.err, banner, sizeof banner, OCI_HTYPE_SERVER), OCI_SUCCESS);
}

TEST_F(OciNonBlocking, DbmsLockSleepWaitsAndABreakCutsItShort)
{
    // Blocking mode: the call returns after the time, in hundredths.
    auto t0 = Clock::now();
    c.ok("BEGIN DBMS_LOCK.SLEEP(0.25); END;");
    EXPECT_GE(msSince(t0), 240);
    c.ok("BEGIN SYS.DBMS_LOCK.SLEEP(seconds => 0); DBMS_LOCK.SLEEP(NULL); END;");
    for (const char *bad : {"BEGIN DBMS_LOCK.SLEEP; END;", "BEGIN DBMS_LOCK.SLEEP(1, 2); END;",
                            "BEGIN DBMS_LOCK.SLEEP(secs => 1); END;"}) {
        EXPECT_EQ(c.exec(bad), OCI_ERROR) << bad;
        EXPECT_EQ(firstCode(c.err), 6550) << bad << ": " << records(c.err);
    }
    // A break from another thread, sent until the call has returned.
    std::atomic<bool> returned{false};
    std::thread breaker([&] {
        while (!returned) {
            OCIBreak(c.svc, nullptr);
            std::this_thread::yield();
        }
    });
    sword rc = c.exec("BEGIN DBMS_LOCK.SLEEP(30); END;");
    returned = true;
    breaker.join();
    EXPECT_EQ(rc, OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1013) << records(c.err);
    EXPECT_EQ(c.exec("SELECT * FROM DUAL"), OCI_SUCCESS) << records(c.err);
}

// A PL/SQL loop ends when its body says so: no count of turns and no time
// ends it on its own, and only a break stops it early, in either mode.
TEST_F(OciNonBlocking, ALoopRunsToItsEndHoweverLongUnlessABreakComes)
{
    // Each turn of a loop whose condition reads the clock runs a query, so
    // a second of it is thousands of turns; the endless loops below pass the
    // turns of any fixed limit many times before their break comes.
    struct Run {
        const char *what;
        const char *block;
        int turns; // what :N holds afterwards
    } runs[] = {
        {"a loop that ends when the clock has moved on a second",
         "DECLARE t TIMESTAMP := SYSTIMESTAMP; BEGIN :N := 0; WHILE SYSTIMESTAMP < t + INTERVAL "
         "'1' SECOND LOOP NULL; END LOOP; :N := 1; END;",
         1},
        {"a bare LOOP counting to a thousand",
         "DECLARE n PLS_INTEGER := 0; BEGIN LOOP n := n + 1; EXIT WHEN n >= 1000; END LOOP; "
         ":N := n; END;",
         1000},
    };
    for (bool nb : {false, true}) {
        for (const auto &r : runs) {
            setNonBlocking(c, nb);
            OCIStmt *st = c.prepare(r.block);
            int n = -1;
            OCIBind *b = nullptr;
            OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":N"), 2, &n, 4, SQLT_INT,
                          nullptr, nullptr, nullptr, 0, nullptr, 0);
            int stills = 0;
            EXPECT_EQ(execute(c, st, 1, stills), OCI_SUCCESS)
                << r.what << (nb ? " (non-blocking)" : "") << ": " << records(c.err);
            EXPECT_EQ(n, r.turns) << r.what;
            OCIHandleFree(st, OCI_HTYPE_STMT);
        }
    }
    setNonBlocking(c, false);

    const char *endless[] = {
        "BEGIN LOOP NULL; END LOOP; END;",
        "DECLARE n NUMBER := 0; BEGIN WHILE n >= 0 LOOP n := n + 1; END LOOP; END;",
    };
    constexpr long kBreakAfterMs = 400;
    for (const char *block : endless) {
        // Blocking: a break from another thread, sent until the call returns.
        std::atomic<bool> returned{false};
        std::thread breaker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(kBreakAfterMs));
            while (!returned) {
                OCIBreak(c.svc, nullptr);
                std::this_thread::yield();
            }
        });
        auto t0 = Clock::now();
        sword rc = c.exec(block);
        returned = true;
        breaker.join();
        EXPECT_EQ(rc, OCI_ERROR) << block;
        EXPECT_EQ(firstCode(c.err), 1013) << block << ": " << records(c.err);
        EXPECT_GE(msSince(t0), kBreakAfterMs) << block << ": it ended before the break";
        EXPECT_EQ(c.exec("SELECT * FROM DUAL"), OCI_SUCCESS) << records(c.err);

        // Non-blocking: the break after some answers of "still executing".
        setNonBlocking(c, true);
        OCIStmt *st = c.prepare(block);
        int stills = 0;
        const int breakAt = 30;
        rc = untilDone(
            [&] { return OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT); },
            stills, &c, breakAt);
        EXPECT_EQ(rc, OCI_ERROR) << block;
        EXPECT_EQ(firstCode(c.err), 1013) << block << ": " << records(c.err);
        EXPECT_GE(stills, breakAt) << block << ": it ended before the break";
        ASSERT_EQ(OCIReset(c.svc, c.err), OCI_SUCCESS);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        setNonBlocking(c, false);
    }
}

// The cursor's cancel (a fetch of no rows) is a fault kind of its own: a
// delay keeps it running, so that it answers OCI_STILL_EXECUTING, and rules
// for fetches of rows leave it alone.
TEST_F(OciNonBlocking, ADelayedCancelAnswersStillExecutingUntilItEnds)
{
    setNonBlocking(c, true);
    OCIStmt *st = c.prepare("SELECT NAME FROM NB ORDER BY ID");
    char name[20] = {};
    OCIDefine *d = nullptr;
    OCIDefineByPos(st, &d, c.err, 1, name, sizeof name, SQLT_STR, nullptr, nullptr, nullptr, 0);
    int stills = 0;
    ASSERT_EQ(execute(c, st, 1, stills), OCI_SUCCESS) << records(c.err);
    EXPECT_STREQ(name, "one");
    control("fault.add call=fetch code=1013 count=always");
    control("fault.add call=cancel delay=100");
    ASSERT_EQ(fetch(c, st, 0, stills), OCI_SUCCESS) << records(c.err);
    EXPECT_GE(stills, 1);
    control("fault.clear");
    // Cancelled: the cursor has no more rows, and the session takes new calls.
    EXPECT_EQ(fetch(c, st, 1, stills), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1002);
    EXPECT_EQ(OCITransCommit(c.svc, c.err, 0), OCI_SUCCESS) << records(c.err);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}
