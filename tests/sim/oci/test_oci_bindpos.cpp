// Bind positions: in a SQL statement every occurrence of a placeholder is a
// position of its own (":a ... :a" are positions 1 and 2), in a PL/SQL block
// a repeated name is one position; OCIBindByName binds every occurrence.
#include "ocitest.h"

using namespace ocitest;

namespace {

// A bind of one SQLT_INT value (or an array of them) by name or by position.
struct IntBind {
    const char *name; // nullptr: by position
    ub4 pos;
    std::vector<int32_t> values;
};

class OciBindPos : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCIB");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
    }
    sword bind(OCIStmt *st, IntBind &b)
    {
        OCIBind *h = nullptr;
        if (b.name)
            return OCIBindByName(st, &h, c.err, reinterpret_cast<const OraText *>(b.name),
                                 static_cast<sb4>(std::strlen(b.name)), b.values.data(), 4,
                                 SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
        return OCIBindByPos(st, &h, c.err, b.pos, b.values.data(), 4, SQLT_INT, nullptr, nullptr,
                            nullptr, 0, nullptr, 0);
    }
    // Runs a statement with the binds `iters` times; the status.
    sword run(const std::string &sql, std::vector<IntBind *> binds, ub4 iters = 1)
    {
        OCIStmt *st = c.prepare(sql);
        for (IntBind *b : binds)
            EXPECT_EQ(bind(st, *b), OCI_SUCCESS) << records(c.err);
        sword rc = OCIStmtExecute(c.svc, st, c.err, iters, 0, nullptr, nullptr, OCI_DEFAULT);
        EXPECT_EQ(rc, OCI_SUCCESS) << sql << ": " << records(c.err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return rc;
    }
    // Runs a one-column query with the binds; the number it answers, or the
    // ORA code of the failure as a negative number.
    int query(const std::string &sql, std::vector<IntBind> binds)
    {
        OCIStmt *st = c.prepare(sql);
        for (IntBind &b : binds)
            EXPECT_EQ(bind(st, b), OCI_SUCCESS) << records(c.err);
        int32_t out = 0;
        OCIDefine *d = nullptr;
        OCIDefineByPos(st, &d, c.err, 1, &out, 4, SQLT_INT, nullptr, nullptr, nullptr, 0);
        sword rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        int result = rc == OCI_SUCCESS ? out : -firstCode(c.err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return result;
    }
    std::string rows(const std::string &sql)
    {
        OCIStmt *st = c.prepare(sql);
        char buf[64];
        ub2 len = 0;
        OCIDefine *d = nullptr;
        OCIDefineByPos(st, &d, c.err, 1, buf, sizeof buf, SQLT_CHR, nullptr, &len, nullptr, 0);
        std::string out;
        sword rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        while (rc == OCI_SUCCESS) {
            out += (out.empty() ? "" : " ") + std::string(buf, len);
            rc = OCIStmtFetch(st, c.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
        }
        EXPECT_EQ(rc, OCI_NO_DATA) << records(c.err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return out;
    }
    std::string alias_;
    Connection c;
};

} // namespace

TEST_F(OciBindPos, SqlOccurrencesArePositionsAndNamesBindThemAll)
{
    struct Case {
        const char *sql;
        std::vector<IntBind> binds;
        int expected; // negative: the ORA code
    };
    const std::string twice = "SELECT :A * 10 + :A FROM DUAL";
    const std::string three = "SELECT :A * 100 + :B * 10 + :A FROM DUAL";
    const std::string numbered = "SELECT :1 * 10 + :1 FROM DUAL";
    const Case cases[] = {
        {twice.c_str(), {{nullptr, 1, {2}}, {nullptr, 2, {3}}}, 23},
        {twice.c_str(), {{":A", 0, {2}}}, 22},
        {twice.c_str(), {{":a", 0, {4}}}, 44},
        {twice.c_str(), {{nullptr, 1, {2}}}, -1008},
        {three.c_str(), {{nullptr, 1, {1}}, {":B", 0, {2}}, {nullptr, 3, {3}}}, 123},
        {three.c_str(), {{nullptr, 1, {1}}, {nullptr, 2, {2}}, {nullptr, 3, {3}}}, 123},
        {three.c_str(), {{":A", 0, {5}}, {nullptr, 2, {6}}}, 565},
        {numbered.c_str(), {{nullptr, 1, {4}}, {nullptr, 2, {5}}}, 45},
        {numbered.c_str(), {{":1", 0, {7}}}, 77},
    };
    for (const Case &k : cases)
        EXPECT_EQ(query(k.sql, k.binds), k.expected) << k.sql << " (" << k.binds.size() << ")";
}

TEST_F(OciBindPos, PlsqlRepeatedNameIsOnePosition)
{
    for (bool byName : {false, true}) {
        // positions: R 1, A 2, S 3, 1 4
        IntBind r{byName ? ":R" : nullptr, 1, {0}}, a{byName ? ":A" : nullptr, 2, {3}},
            sum{byName ? ":S" : nullptr, 3, {0}}, one{byName ? ":1" : nullptr, 4, {1}};
        run("BEGIN :R := :A * 10 + :A; :S := :R + :1 + :1; END;", {&r, &a, &sum, &one});
        EXPECT_EQ(r.values[0], 33) << byName;
        EXPECT_EQ(sum.values[0], 35) << byName;
    }
    // three placeholders, two positions
    IntBind r{nullptr, 1, {0}}, a{nullptr, 2, {1}};
    run("BEGIN :R := :A + :A; END;", {&r, &a});
    EXPECT_EQ(r.values[0], 2);
}

TEST_F(OciBindPos, ArrayBindsPerOccurrenceAndByName)
{
    c.ok("CREATE TABLE T (A NUMBER, B NUMBER)");
    const std::string insert = "INSERT INTO T (A, B) VALUES (:X, :X * 100)";
    IntBind first{nullptr, 1, {1, 2, 3}}, second{nullptr, 2, {4, 5, 6}};
    run(insert, {&first, &second}, 3);
    EXPECT_EQ(rows("SELECT A || '/' || B FROM T ORDER BY A"), "1/400 2/500 3/600");

    c.ok("DELETE FROM T");
    IntBind named{":X", 0, {7, 8}};
    run(insert, {&named}, 2);
    EXPECT_EQ(rows("SELECT A || '/' || B FROM T ORDER BY A"), "7/700 8/800");
}

TEST_F(OciBindPos, ReturningIntoARepeatedNameAndPositions)
{
    c.ok("CREATE TABLE T (A NUMBER, B NUMBER)");
    c.ok("INSERT INTO T VALUES (1, 10)");
    // positions 1, 2 and 3
    IntBind v1{nullptr, 1, {50}}, v2{nullptr, 2, {1}}, w{nullptr, 3, {0}};
    run("UPDATE T SET B = :V WHERE A = :V RETURNING B * 2 INTO :W", {&v1, &v2, &w});
    EXPECT_EQ(w.values[0], 100);
}

TEST_F(OciBindPos, DataAtExecByNameAsksOnceForEveryOccurrence)
{
    c.ok("CREATE TABLE T (A VARCHAR2(10), B VARCHAR2(20))");
    OCIStmt *st = c.prepare("INSERT INTO T (A, B) VALUES (:X, :X || '!')");
    OCIBind *b = nullptr;
    ASSERT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":X"), 2, nullptr,
                            20, SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DATA_AT_EXEC),
              OCI_SUCCESS);
    int asked = 0;
    sword rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    while (rc == OCI_NEED_DATA) {
        ++asked;
        PieceInfo pi;
        ASSERT_EQ(getPieceInfo(st, c.err, pi), OCI_SUCCESS);
        auto [h, type, iter, idx, inout, piece] = pi;
        EXPECT_EQ(h, b);
        char data[] = "hey";
        ub4 len = 3;
        sb2 ind = 1;
        ASSERT_EQ(OCIStmtSetPieceInfo(h, type, c.err, data, &len, OCI_LAST_PIECE, &ind, nullptr),
                  OCI_SUCCESS);
        rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    }
    ASSERT_EQ(rc, OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(asked, 1);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ(rows("SELECT A || B FROM T"), "heyhey!");
}
