// Two clients read a counter row with SELECT ... FOR UPDATE through
// OCIStmtExecute and its fetch, write it back plus one and commit, over and
// over at the same time: each value is read once the row is locked, as it
// stands, so no update is lost. A third connection reads the outcome.
#include "ocitest.h"

#include <filesystem>
#include <future>
#include <string>

using namespace ocitest;

namespace {

// n read-and-increment transactions of client `who`; "" or what failed.
std::string incrementLoop(Connection &c, const char *who, int n)
{
    // A condition over another table gives the read the time a real
    // query's takes, while the other client's commit goes on.
    OCIStmt *sel = c.prepare("SELECT v FROM lu WHERE id = 1 AND (SELECT COUNT(*) FROM filler) > 0 FOR UPDATE");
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
    // A database file, whose commits are synced, as the program's are.
    const std::string file = std::string(TEST_BINARY_DIR) + "/for-update-oci.db";
    for (const char *suffix : {"", "-wal", "-shm", ".seq", ".lck"})
        std::filesystem::remove(file + suffix);
    control("instance.create alias=OFUFILE profile=10.2.0.4 seed=standard file=" + file);
    control("exec alias=OFUFILE user=SYS sql=\"CREATE USER " + std::string(kUser) + " IDENTIFIED BY " + kPassword + "\"");
    control("exec alias=OFUFILE user=SYS sql=\"GRANT CONNECT, RESOURCE TO " + std::string(kUser) + "\"");
    Connection reader, a, b;
    for (Connection *c : {&reader, &a, &b})
        ASSERT_EQ(c->logon("OFUFILE", kUser, kPassword), OCI_SUCCESS) << records(c->err);
    reader.ok("CREATE TABLE lu (id NUMBER PRIMARY KEY, v NUMBER)");
    reader.ok("CREATE TABLE lu_log (who VARCHAR2(1), x NUMBER)");
    reader.ok("INSERT INTO lu VALUES (1, 0)");
    reader.ok("CREATE TABLE filler (n NUMBER)");
    reader.ok("INSERT INTO filler SELECT LEVEL FROM DUAL CONNECT BY LEVEL <= 20000");
    reader.commit();
    const int n = 200;
    auto first = std::async(std::launch::async, [&] { return incrementLoop(a, "A", n); });
    auto second = std::async(std::launch::async, [&] { return incrementLoop(b, "B", n); });
    EXPECT_EQ(first.get(), "");
    EXPECT_EQ(second.get(), "");
    EXPECT_EQ(reader.scalar("SELECT v FROM lu"), 2 * n);
    EXPECT_EQ(reader.scalar("SELECT COUNT(DISTINCT x) FROM lu_log"), 2 * n);
    for (Connection *c : {&reader, &a, &b})
        c->logoff();
}

} // namespace
