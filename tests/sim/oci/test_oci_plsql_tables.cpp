// PL/SQL table (index-by table) binds: arrays bound with maxarr_len and
// curelep into anonymous blocks, read and written element by element.
#include "ocitest.h"

using namespace ocitest;

namespace {

// Each test gets a fresh instance from freshInstance and logs c on to it; a failed logon stops the
// test before any statement is prepared.
class OciTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCIT");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
    }
    // Binds one placeholder by name with the given element size, type and per-element arrays;
    // maxArr and cur make it a PL/SQL table bind. A failed bind is reported with the error records
    // but the test goes on, and the handle is returned as the call left it.
    OCIBind *bind(OCIStmt *st, const char *name, void *buf, sb4 size, ub2 dty, sb2 *ind, ub2 *len,
                  ub2 *rcode, ub4 maxArr, ub4 *cur)
    {
        OCIBind *b = nullptr;
        // The name length comes from strlen, so name must be NUL-terminated; the final mode
        // argument is 0.
        EXPECT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(name),
                                static_cast<sb4>(std::strlen(name)), buf, size, dty, ind, len,
                                rcode, maxArr, cur, 0),
                  OCI_SUCCESS)
            << records(c.err);
        return b;
    }
    std::string alias_;
    Connection c;
};

} // namespace

TEST_F(OciTables, TextTableInDoubledOutWithNullsAndLengths)
{
    // The block doubles each non-NULL element in place and reports the element count through :N;
    // with cur at 3, :T.COUNT is 3.
    OCIStmt *st = c.prepare("BEGIN FOR i IN 1 .. :T.COUNT LOOP "
                            "IF :T(i) IS NOT NULL THEN :T(i) := :T(i) || :T(i); END IF; END LOOP; "
                            ":N := :T.COUNT; END;");
    char t[4][8] = {"ab", "", "xyz", "q"};
    // Element 2 is sent as NULL through its indicator, so its empty text and length of 0 are not
    // what decides it.
    sb2 ind[4] = {0, -1, 0, 0};
    ub2 len[4] = {2, 0, 3, 1};
    ub2 rc[4] = {0, 0, 0, 0};
    ub4 cur = 3; // the fourth element is not sent
    int n = 0;
    bind(st, ":T", t, 8, SQLT_CHR, ind, len, rc, 4, &cur);
    bind(st, ":N", &n, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(cur, 3u);
    EXPECT_EQ(std::string(t[0], len[0]), "abab");
    // The NULL element is skipped by the IF, so its indicator stays -1.
    EXPECT_EQ(ind[1], -1);
    EXPECT_EQ(std::string(t[2], len[2]), "xyzxyz");
    EXPECT_EQ(std::string(t[3], 1), "q"); // beyond curelep: untouched
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciTables, OutTableFilledFromAQueryGrowsCurelepAndMarksTruncation)
{
    c.ok("CREATE TABLE E (ID NUMBER, NAME VARCHAR2(20))");
    c.ok("INSERT INTO E VALUES (1, 'alpha')");
    c.ok("INSERT INTO E VALUES (2, 'be')");
    c.ok("INSERT INTO E VALUES (3, 'gammadelta')");
    OCIStmt *st = c.prepare("DECLARE n NUMBER := 0; BEGIN "
                            "FOR r IN (SELECT ID, NAME FROM E ORDER BY ID) LOOP n := n + 1; "
                            ":IDS(n) := r.ID; :NAMES(n) := r.NAME; END LOOP; END;");
    int ids[5] = {0};
    // Each name slot holds 6 bytes, so 'gammadelta' (10 characters) comes back as "gammad" with
    // return code 1406 and indicator 10, its untruncated length, while the shorter names fit.
    char names[5][6];
    sb2 ind[5] = {0}, idInd[5] = {0};
    ub2 len[5] = {0}, rc[5] = {0};
    // Both current counts start at 0 and grow to the highest index the block writes, 3 here.
    ub4 curIds = 0, curNames = 0;
    bind(st, ":IDS", ids, 4, SQLT_INT, idInd, nullptr, nullptr, 5, &curIds);
    bind(st, ":NAMES", names, 6, SQLT_CHR, ind, len, rc, 5, &curNames);
    sword r = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0);
    ASSERT_EQ(r, OCI_SUCCESS_WITH_INFO) << records(c.err); // 'gammadelta' does not fit
    EXPECT_EQ(curIds, 3u);
    EXPECT_EQ(curNames, 3u);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[2], 3);
    EXPECT_EQ(std::string(names[0], len[0]), "alpha");
    EXPECT_EQ(std::string(names[1], len[1]), "be");
    EXPECT_EQ(std::string(names[2], len[2]), "gammad");
    EXPECT_EQ(rc[2], 1406);
    EXPECT_EQ(ind[2], 10);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciTables, ForallInsertsEveryElementOfTheArrays)
{
    c.ok("CREATE TABLE F (ID NUMBER, NAME VARCHAR2(10))");
    OCIStmt *st = c.prepare("BEGIN FORALL i IN 1 .. :IDS.COUNT INSERT INTO F VALUES (:IDS(i), "
                            ":NAMES(i)); END;");
    // Both tables are sent whole, 3 of 3 elements, so FORALL inserts three rows: the sum 10 + 20 +
    // 30 = 60 and the greatest name "ccc" show every element arrived.
    int ids[3] = {10, 20, 30};
    char names[3][4] = {"a", "bb", "ccc"};
    ub2 len[3] = {1, 2, 3};
    ub4 cur = 3, curNames = 3;
    bind(st, ":IDS", ids, 4, SQLT_INT, nullptr, nullptr, nullptr, 3, &cur);
    // names has no indicator array, so every element is taken as non-NULL, with its length from
    // len.
    bind(st, ":NAMES", names, 4, SQLT_CHR, nullptr, len, nullptr, 3, &curNames);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS)
        << records(c.err);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    OCIStmt *q = c.prepare("SELECT COUNT(*), SUM(ID), MAX(NAME) FROM F");
    int count = 0, sum = 0;
    char maxName[8];
    ub2 maxLen = 0;
    OCIDefine *d = nullptr;
    OCIDefineByPos(q, &d, c.err, 1, &count, 4, SQLT_INT, nullptr, nullptr, nullptr, 0);
    OCIDefineByPos(q, &d, c.err, 2, &sum, 4, SQLT_INT, nullptr, nullptr, nullptr, 0);
    OCIDefineByPos(q, &d, c.err, 3, maxName, 8, SQLT_CHR, nullptr, &maxLen, nullptr, 0);
    ASSERT_EQ(OCIStmtExecute(c.svc, q, c.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(sum, 60);
    EXPECT_EQ(std::string(maxName, maxLen), "ccc");
    OCIHandleFree(q, OCI_HTYPE_STMT);
}

TEST_F(OciTables, TablesThatDoNotFitTheArrayFailWith6513)
{
    int v[2] = {1, 2};
    sb2 ind[2] = {0, 0};
    // cur is shared by every case; its address is bound and each case's value is written after the
    // bind, which works because the count is read when the statement executes.
    ub4 cur = 2;
    struct Case {
        const char *block;
        ub4 cur;
    };
    // Each block breaks the limits set by maxarr_len 2: an index past 2, an index below 1, or a
    // current count of 5.
    const Case cases[] = {
        {"BEGIN :V(3) := 3; END;", 2}, // beyond maxarr_len
        {"BEGIN :V(0) := 0; END;", 2}, // below 1
        {"BEGIN :V(1) := 1; END;", 5}, // curelep above maxarr_len
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.block);
        OCIStmt *st = c.prepare(k.block);
        bind(st, ":V", v, 4, SQLT_INT, ind, nullptr, nullptr, 2, &cur);
        cur = k.cur;
        EXPECT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_ERROR);
        EXPECT_EQ(firstCode(c.err), 6513) << records(c.err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }
    // A sparse result leaves NULL in the gaps and curelep at the last index.
    OCIStmt *st = c.prepare("BEGIN :V.DELETE; :V(2) := 5; END;");
    bind(st, ":V", v, 4, SQLT_INT, ind, nullptr, nullptr, 2, &cur);
    // cur is set back to 2 after the last failing case, so two elements are sent before DELETE
    // empties the table.
    cur = 2;
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(cur, 2u);
    // Index 1 was deleted and never reassigned, so its indicator comes back -1 while index 2
    // carries 5.
    EXPECT_EQ(ind[0], -1);
    EXPECT_EQ(ind[1], 0);
    EXPECT_EQ(v[1], 5);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}
