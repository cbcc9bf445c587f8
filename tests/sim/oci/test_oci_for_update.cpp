// Two clients read a counter row with SELECT ... FOR UPDATE through
// OCIStmtExecute and its fetch, write it back plus one and commit, over and
// over at the same time: each value is read once the row is locked, as it
// stands, so no update is lost. A third connection reads the outcome.
#include "ocitest.h"

#include <future>
#include <string>

using namespace ocitest;

namespace {

// n read-and-increment transactions of client `who`; "" or what failed.
std::string incrementLoop(const std::string &alias, const char *who, int n)
{
    Connection c;
    if (c.logon(alias, kUser, kPassword) != OCI_SUCCESS)
        return "logon: " + records(c.err);
    OCIStmt *sel = c.prepare("SELECT v FROM lu WHERE id = 1 FOR UPDATE");
    OCIStmt *upd = c.prepare("UPDATE lu SET v = :1 + 1 WHERE id = 1");
    OCIStmt *log = c.prepare(std::string("INSERT INTO lu_log VALUES ('") + who + "', :1)");
    int v = -1;
    OCIDefine *d = nullptr;
    OCIBind *b = nullptr;
    OCIDefineByPos(sel, &d, c.err, 1, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    OCIBindByPos(upd, &b, c.err, 1, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    OCIBindByPos(log, &b, c.err, 1, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    std::string failed;
    for (int i = 0; i < n && failed.empty(); ++i) {
        // The execute opens the cursor; the fetch hands over the row.
        if (OCIStmtExecute(c.svc, sel, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT) != OCI_SUCCESS ||
            OCIStmtFetch2(sel, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT) != OCI_SUCCESS ||
            OCIStmtExecute(c.svc, upd, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT) != OCI_SUCCESS ||
            OCIStmtExecute(c.svc, log, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT) != OCI_SUCCESS ||
            OCITransCommit(c.svc, c.err, 0) != OCI_SUCCESS)
            failed = std::string(who) + " at " + std::to_string(i) + ": " + records(c.err);
    }
    for (OCIStmt *st : {sel, upd, log})
        OCIHandleFree(st, OCI_HTYPE_STMT);
    return failed;
}

TEST(OciForUpdate, TwoClientsIncrementingThroughFetchLoseNoUpdate)
{
    const std::string alias = freshInstance("OFU");
    Connection reader;
    ASSERT_EQ(reader.logon(alias, kUser, kPassword), OCI_SUCCESS) << records(reader.err);
    reader.ok("CREATE TABLE lu (id NUMBER PRIMARY KEY, v NUMBER)");
    reader.ok("CREATE TABLE lu_log (who VARCHAR2(1), x NUMBER)");
    reader.ok("INSERT INTO lu VALUES (1, 0)");
    reader.commit();
    const int n = 300;
    auto a = std::async(std::launch::async, [&] { return incrementLoop(alias, "A", n); });
    auto b = std::async(std::launch::async, [&] { return incrementLoop(alias, "B", n); });
    EXPECT_EQ(a.get(), "");
    EXPECT_EQ(b.get(), "");
    EXPECT_EQ(reader.scalar("SELECT v FROM lu"), 2 * n);
    EXPECT_EQ(reader.scalar("SELECT COUNT(DISTINCT x) FROM lu_log"), 2 * n);
    // The clients took turns: each read a value the other had written.
    EXPECT_EQ(reader.scalar("SELECT COUNT(DISTINCT a.who) FROM lu_log a JOIN lu_log b ON b.x = a.x - 1 AND b.who <> a.who"),
              2);
    reader.logoff();
}

} // namespace
