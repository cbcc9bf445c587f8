// CURSOR expressions in a select list: the column describes as SQLT_RSET and
// each fetched row opens its nested query, correlated with that row, into a
// statement handle the client allocated.
#include "ocitest.h"

using namespace ocitest;

namespace {

class OciCursorExpr : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(c.logon(freshInstance("OCICX"), kUser, kPassword), OCI_SUCCESS)
            << records(c.err);
        c.ok("CREATE TABLE DEPT (DEPTNO NUMBER(2), DNAME VARCHAR2(14))");
        c.ok("CREATE TABLE EMP (ENAME VARCHAR2(10), DEPTNO NUMBER(2), SAL NUMBER(7,2))");
        for (const char *d : {"10, 'ACCOUNTING'", "20, 'RESEARCH'", "30, 'SALES'"})
            c.ok(std::string("INSERT INTO DEPT VALUES (") + d + ")");
        for (const char *e : {"'CLARK', 10, 2450", "'KING', 10, 5000", "'SMITH', 20, 800",
                              "'ADAMS', 20, 1100", "'FORD', 20, 3000"})
            c.ok(std::string("INSERT INTO EMP VALUES (") + e + ")");
        c.commit();
    }

    OCIStmt *newHandle()
    {
        OCIStmt *h = nullptr;
        EXPECT_EQ(OCIHandleAlloc(c.env, reinterpret_cast<void **>(&h), OCI_HTYPE_STMT, 0, nullptr),
                  OCI_SUCCESS);
        return h;
    }

    // Every row of a nested cursor's first column as text, the way the layer
    // reads a cursor it did not prepare: PARAM_COUNT and OCIParamGet without
    // a describe execute, a define, fetches of `block` rows.
    std::vector<std::string> drain(OCIStmt *nested, ub4 block = 2)
    {
        std::vector<std::string> out;
        ub4 count = 0;
        EXPECT_EQ(OCIAttrGet(nested, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, c.err),
                  OCI_SUCCESS)
            << records(c.err);
        EXPECT_GE(count, 1u);
        std::vector<char> buf(block * 21);
        std::vector<sb2> ind(block);
        std::vector<ub2> len(block);
        OCIDefine *d = nullptr;
        EXPECT_EQ(OCIDefineByPos(nested, &d, c.err, 1, buf.data(), 21, SQLT_CHR, ind.data(),
                                 len.data(), nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        ub4 before = 0;
        for (sword rc = OCI_SUCCESS; rc == OCI_SUCCESS;) {
            rc = OCIStmtFetch(nested, c.err, block, OCI_FETCH_NEXT, OCI_DEFAULT);
            EXPECT_TRUE(rc == OCI_SUCCESS || rc == OCI_NO_DATA) << records(c.err);
            if (rc != OCI_SUCCESS && rc != OCI_NO_DATA)
                break;
            ub4 now = 0;
            OCIAttrGet(nested, OCI_HTYPE_STMT, &now, nullptr, OCI_ATTR_ROW_COUNT, c.err);
            for (ub4 i = 0; i < now - before; ++i)
                out.push_back(ind[i] < 0 ? "<null>" : std::string(&buf[i * 21], len[i]));
            before = now;
        }
        return out;
    }

    std::string paramName(OCIStmt *st, ub4 pos, ub2 *type)
    {
        void *param = nullptr;
        EXPECT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, c.err, &param, pos), OCI_SUCCESS)
            << records(c.err);
        OraText *name = nullptr;
        ub4 len = 0;
        OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, c.err);
        OCIAttrGet(param, OCI_DTYPE_PARAM, type, nullptr, OCI_ATTR_DATA_TYPE, c.err);
        std::string n(reinterpret_cast<char *>(name), len);
        OCIDescriptorFree(param, OCI_DTYPE_PARAM);
        return n;
    }

    sword execute(OCIStmt *st, ub4 iters, ub4 mode = OCI_DEFAULT)
    {
        return OCIStmtExecute(c.svc, st, c.err, iters, 0, nullptr, nullptr, mode);
    }

    Connection c;
};

const char *const kMaster =
    "SELECT d.deptno, CURSOR(SELECT e.ename FROM emp e WHERE e.deptno = d.deptno "
    "ORDER BY e.ename) emps FROM dept d ORDER BY d.deptno";

TEST_F(OciCursorExpr, DescribesTheCursorColumnAsRset)
{
    OCIStmt *st = c.prepare("SELECT d.deptno, CURSOR(SELECT e.ename FROM emp e WHERE "
                            "e.deptno = d.deptno) emps, CURSOR(SELECT 1 FROM dual) FROM dept d");
    ASSERT_EQ(execute(st, 0, OCI_DESCRIBE_ONLY), OCI_SUCCESS) << records(c.err);
    ub4 count = 0;
    OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, c.err);
    ASSERT_EQ(count, 3u);
    ub2 type = 0;
    EXPECT_EQ(paramName(st, 1, &type), "DEPTNO");
    EXPECT_EQ(type, 2);
    EXPECT_EQ(paramName(st, 2, &type), "EMPS");
    EXPECT_EQ(type, SQLT_RSET);
    // An unaliased cursor expression is named by its text, as any expression.
    EXPECT_EQ(paramName(st, 3, &type), "CURSOR(SELECT1FROMDUAL)");
    EXPECT_EQ(type, SQLT_RSET);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciCursorExpr, EachRowOpensItsCorrelatedCursorIntoTheClientsHandle)
{
    OCIStmt *st = c.prepare(kMaster);
    int deptno = 0;
    OCIStmt *nested = newHandle();
    sb2 ind = -5;
    OCIDefine *d1 = nullptr, *d2 = nullptr;
    ASSERT_EQ(OCIDefineByPos(st, &d1, c.err, 1, &deptno, 4, SQLT_INT, nullptr, nullptr, nullptr,
                             OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIDefineByPos(st, &d2, c.err, 2, &nested, sizeof(void *), SQLT_RSET, &ind, nullptr,
                             nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(execute(st, 1), OCI_SUCCESS) << records(c.err);
    std::vector<std::pair<int, std::vector<std::string>>> got;
    for (;;) {
        EXPECT_EQ(ind, 0);
        ub2 type = 0;
        OCIAttrGet(nested, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, c.err);
        EXPECT_EQ(type, OCI_STMT_SELECT);
        ub2 ctype = 0;
        EXPECT_EQ(paramName(nested, 1, &ctype), "ENAME");
        EXPECT_EQ(ctype, 1);
        got.emplace_back(deptno, drain(nested));
        sword rc = OCIStmtFetch(st, c.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
        if (rc == OCI_NO_DATA)
            break;
        ASSERT_EQ(rc, OCI_SUCCESS) << records(c.err);
    }
    using Rows = std::vector<std::string>;
    std::vector<std::pair<int, Rows>> want = {
        {10, {"CLARK", "KING"}}, {20, {"ADAMS", "FORD", "SMITH"}}, {30, {}}};
    EXPECT_EQ(got, want);
    OCIHandleFree(nested, OCI_HTYPE_STMT);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciCursorExpr, ArrayFetchOpensOneHandlePerRowThatLastUntilTheParentIsReexecuted)
{
    OCIStmt *st = c.prepare(
        "SELECT d.deptno, CURSOR(SELECT e.ename, e.sal FROM emp e WHERE e.deptno = d.deptno "
        "AND e.sal > :MINSAL ORDER BY e.sal DESC) FROM dept d ORDER BY d.deptno");
    int minSal = 1000;
    OCIBind *b = nullptr;
    ASSERT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":MINSAL"), 7,
                            &minSal, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                            OCI_DEFAULT),
              OCI_SUCCESS);
    int deptnos[4] = {};
    OCIStmt *handles[4] = {};
    for (OCIStmt *&h : handles)
        h = newHandle();
    sb2 inds[4] = {-5, -5, -5, -5};
    OCIDefine *d1 = nullptr, *d2 = nullptr;
    OCIDefineByPos(st, &d1, c.err, 1, deptnos, 4, SQLT_INT, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(OCIDefineByPos(st, &d2, c.err, 2, handles, sizeof(void *), SQLT_RSET, inds,
                             nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    // Three departments for four elements: the fourth stays untouched.
    ASSERT_EQ(execute(st, 4), OCI_NO_DATA) << records(c.err);
    ub4 rows = 0;
    OCIAttrGet(st, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, c.err);
    ASSERT_EQ(rows, 3u);
    EXPECT_EQ(inds[3], -5);
    // Read in reverse: every row's cursor is still open after the parent
    // moved on (and ran out of rows).
    EXPECT_EQ(drain(handles[2]), std::vector<std::string>{});
    EXPECT_EQ(drain(handles[1], 1), (std::vector<std::string>{"FORD", "ADAMS"}));
    ub4 cols = 0;
    OCIAttrGet(handles[0], OCI_HTYPE_STMT, &cols, nullptr, OCI_ATTR_PARAM_COUNT, c.err);
    EXPECT_EQ(cols, 2u);
    // Re-executing the parent closes the cursors of its earlier rows.
    OCIStmt *stale = handles[0];
    handles[0] = newHandle();
    minSal = 3000;
    ASSERT_EQ(execute(st, 4), OCI_NO_DATA) << records(c.err);
    char buf[20];
    OCIDefine *sd = nullptr;
    OCIDefineByPos(stale, &sd, c.err, 1, buf, sizeof buf, SQLT_CHR, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(OCIStmtFetch(stale, c.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1002);
    EXPECT_EQ(drain(handles[0]), std::vector<std::string>{"KING"});
    EXPECT_EQ(drain(handles[1]), std::vector<std::string>{});
    // Freeing the parent closes them too.
    OCIHandleFree(st, OCI_HTYPE_STMT);
    OCIDefineByPos(handles[0], &sd, c.err, 1, buf, sizeof buf, SQLT_CHR, nullptr, nullptr,
                   nullptr, 0);
    EXPECT_EQ(OCIStmtFetch(handles[0], c.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1002);
    for (OCIStmt *h : handles)
        OCIHandleFree(h, OCI_HTYPE_STMT);
    OCIHandleFree(stale, OCI_HTYPE_STMT);
}

TEST_F(OciCursorExpr, CursorsNestInsideCursors)
{
    OCIStmt *st = c.prepare(
        "SELECT d.dname, CURSOR(SELECT e.ename, CURSOR(SELECT d.deptno || '/' || e.sal "
        "FROM dual) FROM emp e WHERE e.deptno = d.deptno ORDER BY e.ename) FROM dept d "
        "WHERE d.deptno = 10");
    char dname[20];
    ub2 dlen = 0;
    OCIStmt *outer = newHandle();
    OCIDefine *d = nullptr;
    OCIDefineByPos(st, &d, c.err, 1, dname, sizeof dname, SQLT_CHR, nullptr, &dlen, nullptr, 0);
    OCIDefineByPos(st, &d, c.err, 2, &outer, sizeof(void *), SQLT_RSET, nullptr, nullptr, nullptr,
                   0);
    ASSERT_EQ(execute(st, 1), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(std::string(dname, dlen), "ACCOUNTING");
    ub2 type = 0;
    paramName(outer, 2, &type);
    EXPECT_EQ(type, SQLT_RSET);
    char ename[20];
    ub2 elen = 0;
    OCIStmt *inner = newHandle();
    OCIDefineByPos(outer, &d, c.err, 1, ename, sizeof ename, SQLT_CHR, nullptr, &elen, nullptr,
                   0);
    OCIDefineByPos(outer, &d, c.err, 2, &inner, sizeof(void *), SQLT_RSET, nullptr, nullptr,
                   nullptr, 0);
    std::vector<std::string> got;
    while (OCIStmtFetch(outer, c.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT) == OCI_SUCCESS) {
        for (const std::string &s : drain(inner))
            got.push_back(std::string(ename, elen) + ":" + s);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"CLARK:10/2450", "KING:10/5000"}));
    OCIHandleFree(inner, OCI_HTYPE_STMT);
    OCIHandleFree(outer, OCI_HTYPE_STMT);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciCursorExpr, ACursorColumnIsNoText)
{
    OCIStmt *st = c.prepare(kMaster);
    char buf[40];
    OCIDefine *d = nullptr;
    OCIDefineByPos(st, &d, c.err, 2, buf, sizeof buf, SQLT_CHR, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(execute(st, 1), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 932);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciCursorExpr, CursorExpressionsStandOnlyInTheOutermostSelectList)
{
    struct Case {
        const char *sql;
        int code;
    };
    const Case cases[] = {
        {"SELECT deptno FROM dept d WHERE CURSOR(SELECT 1 FROM dual) IS NOT NULL", 22902},
        {"SELECT deptno FROM dept ORDER BY CURSOR(SELECT 1 FROM dual)", 22902},
        {"SELECT * FROM (SELECT CURSOR(SELECT 1 FROM dual) c FROM dual)", 22902},
        {"SELECT (SELECT CURSOR(SELECT 1 FROM dual) FROM dual) FROM dual", 22902},
        {"SELECT NVL(CURSOR(SELECT 1 FROM dual), NULL) FROM dual", 22902},
        {"SELECT 1 FROM dual UNION SELECT CURSOR(SELECT 1 FROM dual) FROM dual", 22902},
        {"CREATE VIEW V AS SELECT d.deptno, CURSOR(SELECT ename FROM emp) e FROM dept d", 22902},
        {"CREATE TABLE T2 AS SELECT d.deptno, CURSOR(SELECT ename FROM emp) e FROM dept d",
         22902},
        {"INSERT INTO dept SELECT CURSOR(SELECT 1 FROM dual), 'X' FROM dual", 22902},
        {"UPDATE dept SET deptno = CURSOR(SELECT 1 FROM dual)", 22902},
        {"SELECT CURSOR(1) FROM dual", 928},
        {"SELECT CURSOR(SELECT nosuch FROM emp) FROM dual", 904},
    };
    for (const Case &k : cases) {
        OCIStmt *st = c.prepare(k.sql);
        ub2 type = 0;
        OCIAttrGet(st, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, c.err);
        sword rc = execute(st, type == OCI_STMT_SELECT ? 0 : 1);
        EXPECT_EQ(rc, OCI_ERROR) << k.sql;
        EXPECT_EQ(firstCode(c.err), k.code) << k.sql << ": " << records(c.err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }
    // The refused view was not created.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM user_views"), 0);
}

} // namespace
