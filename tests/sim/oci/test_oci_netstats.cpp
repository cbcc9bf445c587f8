// The SQL*Net counters of a session: one round trip per call that reaches
// the server, and the bytes of the texts and values each way, as another
// session reads them from V$SESSTAT.
#include "ocitest.h"

#include <functional>

using namespace ocitest;

namespace {

class OciNetStats : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCINET");
        control("exec alias=" + alias_ + " user=SYS sql=\"GRANT SELECT ANY DICTIONARY TO " +
                kUser + "\"");
        ASSERT_EQ(worker.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(worker.err);
        ASSERT_EQ(watcher.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(watcher.err);
        worker.ok("CREATE TABLE T (ID NUMBER, NAME VARCHAR2(200))");
        worker.ok("INSERT INTO T SELECT LEVEL, 'name ' || LEVEL FROM DUAL CONNECT BY LEVEL <= 50");
        worker.commit();
        sid_ = worker.scalar("SELECT SID FROM V$MYSTAT WHERE ROWNUM = 1");
        ASSERT_GT(sid_, 0);
    }

    struct Figures {
        int trips, received, sent;
    };
    Figures figures()
    {
        auto one = [&](const char *name) {
            return watcher.scalar("SELECT S.VALUE FROM V$SESSTAT S, V$STATNAME N WHERE "
                                  "S.STATISTIC# = N.STATISTIC# AND S.SID = " +
                                  std::to_string(sid_) + " AND N.NAME = '" + name + "'");
        };
        return {one("SQL*Net roundtrips to/from client"),
                one("bytes received via SQL*Net from client"),
                one("bytes sent via SQL*Net to client")};
    }
    Figures after(const std::function<void()> &work)
    {
        const Figures before = figures();
        work();
        const Figures now = figures();
        return {now.trips - before.trips, now.received - before.received, now.sent - before.sent};
    }
    // Executes a query without fetching, then fetches it `block` rows at a
    // time to the end; answers the number of fetch calls.
    int fetchAll(const std::string &sql, ub4 block)
    {
        OCIStmt *st = worker.prepare(sql);
        std::vector<char> buf(block * 210);
        std::vector<sb2> ind(block);
        OCIDefine *d = nullptr;
        EXPECT_EQ(OCIDefineByPos(st, &d, worker.err, 1, buf.data(), 210, SQLT_CHR, ind.data(),
                                 nullptr, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIStmtExecute(worker.svc, st, worker.err, 0, 0, nullptr, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS)
            << records(worker.err);
        int calls = 0;
        for (sword rc = OCI_SUCCESS; rc == OCI_SUCCESS && calls < 1000;) {
            rc = OCIStmtFetch(st, worker.err, block, OCI_FETCH_NEXT, OCI_DEFAULT);
            ++calls;
            EXPECT_TRUE(rc == OCI_SUCCESS || rc == OCI_NO_DATA) << records(worker.err);
        }
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return calls;
    }

    std::string alias_;
    Connection worker, watcher;
    int sid_ = 0;
};

TEST_F(OciNetStats, EveryCallThatReachesTheServerIsOneRoundTrip)
{
    // A prepare stays in the client; an execute, a commit, each fetch go.
    Figures d = after([&] {
        OCIStmt *st = worker.prepare("UPDATE T SET NAME = NAME WHERE ID = 1");
        OCIHandleFree(st, OCI_HTYPE_STMT);
    });
    EXPECT_EQ(d.trips, 0);
    d = after([&] { worker.ok("UPDATE T SET NAME = 'x' WHERE ID = 1"); });
    EXPECT_EQ(d.trips, 1);
    d = after([&] { worker.commit(); });
    EXPECT_EQ(d.trips, 1);
    int calls = 0;
    d = after([&] { calls = fetchAll("SELECT NAME FROM T", 20); });
    EXPECT_EQ(calls, 3); // 20, 20, then the last 10 with the end
    EXPECT_EQ(d.trips, 1 + calls);
    // Reading the counters from another session moves none of them.
    EXPECT_EQ(after([] {}).trips, 0);
}

TEST_F(OciNetStats, ACallRunInNonBlockingModeIsCountedOnce)
{
    // The call runs on a worker while the client polls; the figures must
    // still reach the session, once for the call however often it polled.
    const std::string sql = "UPDATE T SET NAME = 'y' WHERE ID <= 5";
    const Figures blocking = after([&] { worker.ok(sql); });
    ASSERT_EQ(OCIAttrSet(worker.svc, OCI_HTYPE_SVCCTX, nullptr, 0, OCI_ATTR_NONBLOCKING_MODE,
                         worker.err),
              OCI_SUCCESS);
    const Figures polled = after([&] {
        OCIStmt *st = worker.prepare(sql);
        sword rc = OCI_STILL_EXECUTING;
        for (int polls = 0; rc == OCI_STILL_EXECUTING && polls < 100000; ++polls)
            rc = OCIStmtExecute(worker.svc, st, worker.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        EXPECT_EQ(rc, OCI_SUCCESS) << records(worker.err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
    });
    EXPECT_EQ(polled.trips, 1);
    EXPECT_EQ(polled.received, blocking.received);
    EXPECT_EQ(polled.sent, blocking.sent);
    EXPECT_EQ(OCITransRollback(worker.svc, worker.err, 0), OCI_SUCCESS) << records(worker.err);
}

TEST_F(OciNetStats, BytesFollowTheTextsAndValuesCarried)
{
    const std::string longText = "UPDATE T SET NAME = NAME WHERE ID = 1 OR NAME = '" +
                                 std::string(300, 'z') + "'";
    const Figures shortCall = after([&] { worker.ok("UPDATE T SET NAME = NAME WHERE ID = 1"); });
    const Figures longCall = after([&] { worker.ok(longText); });
    EXPECT_GE(longCall.received - shortCall.received, 300);
    EXPECT_GT(shortCall.sent, 0);

    // Wider rows send more; the same rows in smaller blocks cost headers.
    const Figures narrow = after([&] { fetchAll("SELECT ID FROM T", 100); });
    const Figures wide = after([&] { fetchAll("SELECT NAME || RPAD('x', 100, 'x') FROM T", 100); });
    EXPECT_GE(wide.sent - narrow.sent, 50 * 100);
    const Figures blocks = after([&] { fetchAll("SELECT ID FROM T", 5); });
    EXPECT_GT(blocks.sent, narrow.sent);
    EXPECT_GT(blocks.trips, narrow.trips);

    // A bound value goes to the server.
    const Figures bound = after([&] {
        OCIStmt *st = worker.prepare("UPDATE T SET NAME = :V WHERE ID = 2");
        const std::string v(150, 'b');
        OCIBind *b = nullptr;
        EXPECT_EQ(OCIBindByName(st, &b, worker.err, reinterpret_cast<const OraText *>(":V"), 2,
                                const_cast<char *>(v.data()), sb4(v.size()), SQLT_CHR, nullptr,
                                nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIStmtExecute(worker.svc, st, worker.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS)
            << records(worker.err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
    });
    EXPECT_GE(bound.received, 150);
    worker.commit();
}

} // namespace
