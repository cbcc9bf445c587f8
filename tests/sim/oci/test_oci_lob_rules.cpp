// LOB locator rules the access layer depends on: writes need the row locked
// by the session, a LOB written while its FOR UPDATE cursor is still open
// leaves the cursor's remaining rows intact, and file locators are named,
// read-only and empty while no directory is mapped.
#include "ocitest.h"

using namespace ocitest;

namespace {

class OciLobRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCIL");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
        c.ok("CREATE TABLE LW (ID NUMBER, C CLOB)");
        for (int i = 1; i <= 3; ++i)
            c.ok("INSERT INTO LW VALUES (" + std::to_string(i) + ", EMPTY_CLOB())");
        c.commit();
        ASSERT_EQ(OCIDescriptorAlloc(c.env, reinterpret_cast<void **>(&loc), OCI_DTYPE_LOB, 0,
                                     nullptr),
                  OCI_SUCCESS);
    }
    void TearDown() override { OCIDescriptorFree(loc, OCI_DTYPE_LOB); }
    // Opens sql (ID, C) and fetches its first row into id and loc.
    OCIStmt *open(const std::string &sql, int &id)
    {
        OCIStmt *st = c.prepare(sql);
        OCIDefine *d = nullptr;
        EXPECT_EQ(OCIDefineByPos(st, &d, c.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, 0),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIDefineByPos(st, &d, c.err, 2, &loc, sizeof(void *), SQLT_CLOB, &ind, nullptr,
                                 nullptr, 0),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS)
            << records(c.err);
        return st;
    }
    sword write(const std::string &data)
    {
        ub4 amt = static_cast<ub4>(data.size());
        return OCILobWrite(c.svc, c.err, loc, &amt, 1, const_cast<char *>(data.data()),
                           static_cast<ub4>(data.size()), OCI_ONE_PIECE, nullptr, nullptr, 0,
                           SQLCS_IMPLICIT);
    }
    // Executes DML whose RETURNING ... INTO :L fills loc.
    void returning(const std::string &sql)
    {
        OCIStmt *st = c.prepare(sql);
        OCIBind *b = nullptr;
        ASSERT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":L"), 2, &loc,
                                sizeof(void *), SQLT_CLOB, &ind, nullptr, nullptr, 0, nullptr, 0),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS)
            << records(c.err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }
    // The row's CLOB as another session reads it after a commit.
    std::string committed(int id)
    {
        Connection other;
        EXPECT_EQ(other.logon(alias_, kUser, kPassword), OCI_SUCCESS);
        OCIStmt *st = other.prepare("SELECT NVL(TO_CHAR(C), '-') FROM LW WHERE ID = " +
                                    std::to_string(id));
        char buf[100];
        ub2 len = 0;
        OCIDefine *d = nullptr;
        OCIDefineByPos(st, &d, other.err, 1, buf, sizeof buf, SQLT_CHR, nullptr, &len, nullptr, 0);
        sword rc = OCIStmtExecute(other.svc, st, other.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return rc == OCI_SUCCESS ? std::string(buf, len) : "no row";
    }
    ub4 length()
    {
        ub4 n = 0;
        EXPECT_EQ(OCILobGetLength(c.svc, c.err, loc, &n), OCI_SUCCESS) << records(c.err);
        return n;
    }
    std::string alias_;
    Connection c;
    OCILobLocator *loc = nullptr;
    sb2 ind = 0;
};

} // namespace

TEST_F(OciLobRules, WriteWithoutTheRowLockedFailsWith22920)
{
    int id = 0;
    OCIStmt *st = open("SELECT ID, C FROM LW WHERE ID = 1", id);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ(write("abc"), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 22920) << records(c.err);
    EXPECT_EQ(length(), 0u);
    // once the session holds the row, the same locator writes
    c.ok("UPDATE LW SET ID = ID WHERE ID = 1");
    ASSERT_EQ(write("abc"), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(length(), 3u);
    c.commit();
    // after the commit the lock is gone again
    EXPECT_EQ(write("xyz"), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 22920);
}

TEST_F(OciLobRules, WritingThroughAnOpenForUpdateCursorKeepsItsRows)
{
    int id = 0;
    OCIStmt *st = open("SELECT ID, C FROM LW ORDER BY ID FOR UPDATE", id);
    EXPECT_EQ(id, 1);
    std::vector<int> seen = {id};
    for (;;) {
        ASSERT_EQ(write("row" + std::to_string(id)), OCI_SUCCESS) << records(c.err);
        sword rc = OCIStmtFetch(st, c.err, 1, OCI_FETCH_NEXT, 0);
        if (rc == OCI_NO_DATA)
            break;
        ASSERT_EQ(rc, OCI_SUCCESS) << records(c.err);
        seen.push_back(id);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    OCIHandleFree(st, OCI_HTYPE_STMT);
    c.commit();
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM LW WHERE LENGTH(C) = 4"), 3);
}

TEST_F(OciLobRules, FileLocatorsAreNamedReadOnlyAndEmptyWithoutAMappedDirectory)
{
    OCILobLocator *file = nullptr;
    ASSERT_EQ(OCIDescriptorAlloc(c.env, reinterpret_cast<void **>(&file), OCI_DTYPE_FILE, 0,
                                 nullptr),
              OCI_SUCCESS);
    const char dir[] = "DATA_DIR", name[] = "report.txt";
    ASSERT_EQ(OCILobFileSetName(c.env, c.err, &file, reinterpret_cast<const OraText *>(dir), 8,
                                reinterpret_cast<const OraText *>(name), 10),
              OCI_SUCCESS)
        << records(c.err);
    OraText gotDir[30], gotName[30];
    ub2 dlen = sizeof gotDir, flen = sizeof gotName;
    ASSERT_EQ(OCILobFileGetName(c.env, c.err, file, gotDir, &dlen, gotName, &flen), OCI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(gotDir), dlen), dir);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(gotName), flen), name);
    boolean init = 0;
    EXPECT_EQ(OCILobLocatorIsInit(c.env, c.err, file, &init), OCI_SUCCESS);
    EXPECT_EQ(init, 1);
    // files open for reading only
    EXPECT_EQ(OCILobFileOpen(c.svc, c.err, file, 2 /* not OCI_FILE_READONLY */), OCI_ERROR);
    ASSERT_EQ(OCILobFileOpen(c.svc, c.err, file, OCI_FILE_READONLY), OCI_SUCCESS)
        << records(c.err);
    ub4 n = 99;
    EXPECT_EQ(OCILobGetLength(c.svc, c.err, file, &n), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(n, 0u);
    char buf[8];
    ub4 amt = 4;
    sword rc = OCILobRead(c.svc, c.err, file, &amt, 1, buf, sizeof buf, nullptr, nullptr, 0,
                          SQLCS_IMPLICIT);
    EXPECT_TRUE(rc == OCI_NO_DATA || rc == OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(amt, 0u);
    amt = 1;
    EXPECT_EQ(OCILobWrite(c.svc, c.err, file, &amt, 1, const_cast<char *>("x"), 1, OCI_ONE_PIECE,
                          nullptr, nullptr, 0, SQLCS_IMPLICIT),
              OCI_ERROR);
    EXPECT_EQ(OCILobTrim(c.svc, c.err, file, 0), OCI_ERROR);
    ASSERT_EQ(OCILobFileClose(c.svc, c.err, file), OCI_SUCCESS);
    EXPECT_EQ(OCILobFileClose(c.svc, c.err, file), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 22289);
    OCIDescriptorFree(file, OCI_DTYPE_FILE);
}

TEST_F(OciLobRules, ReturnedLobIsTheRowsOwnLocator)
{
    // INSERT ... RETURNING: writing through the locator fills the new row
    returning("INSERT INTO LW VALUES (4, EMPTY_CLOB()) RETURNING C INTO :L");
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(length(), 0u);
    ASSERT_EQ(write("fresh"), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(committed(4), "no row") << "not visible before the commit";
    c.commit();
    EXPECT_EQ(committed(4), "fresh");
    // the lock went with the commit
    EXPECT_EQ(write("late"), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 22920);

    // UPDATE ... RETURNING: the written value belongs to the transaction
    returning("UPDATE LW SET C = EMPTY_CLOB() WHERE ID = 2 RETURNING C INTO :L");
    ASSERT_EQ(write("two"), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(length(), 3u);
    EXPECT_EQ(OCITransRollback(c.svc, c.err, 0), OCI_SUCCESS);
    EXPECT_EQ(committed(2), "-") << "EMPTY_CLOB() reads back as NULL text";
    returning("UPDATE LW SET ID = 20 WHERE ID = 2 RETURNING C INTO :L");
    ASSERT_EQ(write("twenty"), OCI_SUCCESS) << records(c.err);
    c.commit();
    EXPECT_EQ(committed(20), "twenty");
    EXPECT_EQ(committed(1), "-") << "other rows untouched";
}

TEST_F(OciLobRules, ReturningANullLobOrAnExpressionIsNoLocatorOfTheRow)
{
    returning("INSERT INTO LW VALUES (5, NULL) RETURNING C INTO :L");
    EXPECT_EQ(ind, -1);
    returning("UPDATE LW SET C = 'abc' WHERE ID = 1 RETURNING C INTO :L");
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(length(), 3u);
    ASSERT_EQ(write("x"), OCI_SUCCESS) << records(c.err);
    c.commit();
    EXPECT_EQ(committed(1), "xbc");
}

TEST_F(OciLobRules, DeleteReturningHandsOutTheDeletedValue)
{
    c.ok("UPDATE LW SET C = 'gone soon' WHERE ID = 3");
    c.commit();
    returning("DELETE FROM LW WHERE ID = 3 RETURNING C INTO :L");
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(length(), 9u);
    char buf[16] = {};
    ub4 amt = 9;
    EXPECT_EQ(OCILobRead(c.svc, c.err, loc, &amt, 1, buf, sizeof buf, nullptr, nullptr, 0,
                         SQLCS_IMPLICIT),
              OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(std::string(buf, amt), "gone soon");
}

TEST_F(OciLobRules, OnlyTheRowsTheTransactionLockedAreWritable)
{
    int id = 0;
    OCIStmt *st = open("SELECT ID, C FROM LW WHERE ID = 2", id);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    // the session holds row 1, not row 2
    c.ok("UPDATE LW SET ID = ID WHERE ID = 1");
    EXPECT_EQ(write("two"), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 22920) << records(c.err);
    // rows copied in by INSERT ... SELECT are the session's own
    c.ok("INSERT INTO LW SELECT ID + 10, C FROM LW WHERE ID = 2");
    st = open("SELECT ID, C FROM LW WHERE ID = 12", id);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    ASSERT_EQ(write("twelve"), OCI_SUCCESS) << records(c.err);
    // a rollback releases the lock
    EXPECT_EQ(OCITransRollback(c.svc, c.err, 0), OCI_SUCCESS);
    st = open("SELECT ID, C FROM LW WHERE ID = 1", id);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    c.ok("UPDATE LW SET ID = ID WHERE ID = 3");
    EXPECT_EQ(write("one"), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 22920) << records(c.err);
    // FOR UPDATE locks the row it answers
    st = open("SELECT ID, C FROM LW WHERE ID = 1 FOR UPDATE", id);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    ASSERT_EQ(write("one"), OCI_SUCCESS) << records(c.err);
    c.commit();
    EXPECT_EQ(committed(1), "one");
    EXPECT_EQ(committed(12), "no row");
}
