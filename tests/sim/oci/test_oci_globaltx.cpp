// Global transaction branches: the work of a branch travels with it when
// another session resumes it.
#include "ocitest.h"

using namespace ocitest;

namespace {

void setXid(Connection &c, const std::string &gtrid, const std::string &bqual)
{
    XID xid{};
    xid.formatID = 0x1234;
    xid.gtrid_length = long(gtrid.size());
    xid.bqual_length = long(bqual.size());
    std::memcpy(xid.data, (gtrid + bqual).data(), gtrid.size() + bqual.size());
    ASSERT_EQ(OCIAttrSet(c.trans, OCI_HTYPE_TRANS, &xid, sizeof xid, OCI_ATTR_XID, c.err),
              OCI_SUCCESS)
        << records(c.err);
}

// COUNT(*) of a query statement, run again on every call.
struct Counter {
    Connection &c;
    OCIStmt *st;
    int n = 0;

    Counter(Connection &conn, const std::string &sql) : c(conn), st(conn.prepare(sql))
    {
        OCIDefine *d = nullptr;
        OCIDefineByPos(st, &d, c.err, 1, &n, sizeof n, SQLT_INT, nullptr, nullptr, nullptr, 0);
    }
    ~Counter() { OCIHandleFree(st, OCI_HTYPE_STMT); }
    int operator()()
    {
        n = -1;
        EXPECT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS)
            << records(c.err);
        return n;
    }
};

class OciGlobalTx : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCIG");
        for (Connection *c : {&a, &b, &observer})
            ASSERT_EQ(c->logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c->err);
        a.ok("CREATE TABLE T (N NUMBER)");
        setXid(a, "G1", "B1");
        setXid(b, "G1", "B1");
    }
    std::string alias_;
    Connection a, b, observer;
};

} // namespace

TEST_F(OciGlobalTx, AnotherSessionResumesTheBranchWithItsWork)
{
    // Prepared and run before the resume, so that it runs again on the
    // session the branch brings.
    Counter inB(b, "SELECT COUNT(*) FROM T");
    EXPECT_EQ(inB(), 0);
    Counter committed(observer, "SELECT COUNT(*) FROM T");

    ASSERT_EQ(OCITransStart(a.svc, a.err, 60, OCI_TRANS_NEW), OCI_SUCCESS) << records(a.err);
    a.ok("INSERT INTO T VALUES (1)");
    ASSERT_EQ(OCITransDetach(a.svc, a.err, 0), OCI_SUCCESS) << records(a.err);

    ASSERT_EQ(OCITransStart(b.svc, b.err, 60, OCI_TRANS_RESUME), OCI_SUCCESS) << records(b.err);
    EXPECT_EQ(inB(), 1) << "the resumed branch holds the row inserted before the detach";
    b.ok("INSERT INTO T VALUES (2)");
    EXPECT_EQ(committed(), 0);
    b.commit();
    EXPECT_EQ(committed(), 2);

    // The session that detached goes on outside the branch.
    a.ok("INSERT INTO T VALUES (3)");
    ASSERT_EQ(OCITransRollback(a.svc, a.err, 0), OCI_SUCCESS) << records(a.err);
    EXPECT_EQ(committed(), 2);
}

TEST_F(OciGlobalTx, TheSameSessionResumesItsOwnBranch)
{
    Counter committed(observer, "SELECT COUNT(*) FROM T");
    ASSERT_EQ(OCITransStart(a.svc, a.err, 60, OCI_TRANS_NEW), OCI_SUCCESS) << records(a.err);
    a.ok("INSERT INTO T VALUES (1)");
    ASSERT_EQ(OCITransDetach(a.svc, a.err, 0), OCI_SUCCESS) << records(a.err);
    ASSERT_EQ(OCITransStart(a.svc, a.err, 60, OCI_TRANS_RESUME), OCI_SUCCESS) << records(a.err);
    a.ok("INSERT INTO T VALUES (2)");
    a.commit();
    EXPECT_EQ(committed(), 2);
}

TEST_F(OciGlobalTx, OnlyADetachedBranchCanBeResumed)
{
    ASSERT_EQ(OCITransStart(a.svc, a.err, 60, OCI_TRANS_NEW), OCI_SUCCESS) << records(a.err);
    a.ok("INSERT INTO T VALUES (1)");
    EXPECT_EQ(OCITransStart(b.svc, b.err, 60, OCI_TRANS_NEW), OCI_ERROR);
    EXPECT_EQ(firstCode(b.err), 24757);
    EXPECT_EQ(OCITransStart(b.svc, b.err, 60, OCI_TRANS_RESUME), OCI_ERROR);
    EXPECT_EQ(firstCode(b.err), 24756);
    a.commit();
}
