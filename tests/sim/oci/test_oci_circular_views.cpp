// A view may not lead back to itself: CREATE [OR REPLACE] VIEW refuses a
// query that reaches the view, directly, through other views or through
// synonyms, with ORA-01731 and leaves what was there whole; views over
// views, the same view read twice, and DML through a view that reads the
// view go on as before.
#include "ocitest.h"

using namespace ocitest;

namespace {

class OciCircularViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCICIRC");
        control("exec alias=" + alias_ + " user=SYS sql=\"GRANT CREATE VIEW, CREATE SYNONYM TO " +
                std::string(kUser) + "\"");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
        for (const char *sql : {"CREATE TABLE t (a NUMBER)", "INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)",
                                "CREATE VIEW v1 AS SELECT a FROM t", "CREATE VIEW v2 AS SELECT a FROM v1",
                                "CREATE SYNONYM s1 FOR v1"})
            c.ok(sql);
        c.commit();
    }

    // The code a statement fails with, 0 when it succeeds.
    int codeOf(const std::string &sql)
    {
        OCIStmt *st = c.prepare(sql);
        const sword rc = OCIStmtExecute(c.svc, st, c.err, c.iters(st), 0, nullptr, nullptr, OCI_DEFAULT);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return rc == OCI_SUCCESS || rc == OCI_NO_DATA ? 0 : int(firstCode(c.err));
    }

    std::string alias_;
    Connection c;
};

struct ViewStep {
    const char *sql;
    int code;
};

TEST_F(OciCircularViews, AViewLeadingBackToItselfIsRefusedAtCreate)
{
    const ViewStep steps[] = {
        // Through another view, in its FROM, a subquery or a join.
        {"CREATE OR REPLACE VIEW v1 AS SELECT a FROM v2", 1731},
        {"CREATE OR REPLACE VIEW v1 AS SELECT a FROM t WHERE a IN (SELECT a FROM v2)", 1731},
        {"CREATE OR REPLACE VIEW v1 AS SELECT x.a FROM t x JOIN v2 y ON x.a = y.a", 1731},
        {"CREATE OR REPLACE VIEW v1 AS SELECT (SELECT MAX(a) FROM v2) a FROM t", 1731},
        // Directly, under its own or its qualified name.
        {"CREATE OR REPLACE VIEW v1 AS SELECT a FROM v1", 1731},
        {"CREATE OR REPLACE VIEW v1 AS SELECT a FROM ociuser.v1", 1731},
        {"CREATE VIEW v3 AS SELECT * FROM v3", 1731},
        // Through a synonym, of the view or of one not made yet.
        {"CREATE OR REPLACE VIEW v1 AS SELECT a FROM s1", 1731},
        {"CREATE SYNONYM s4 FOR v4", 0},
        {"CREATE VIEW v4 AS SELECT a FROM s4", 1731},
        // FORCE makes no exception of it.
        {"CREATE OR REPLACE FORCE VIEW v1 AS SELECT a FROM v2", 1731},
        {"CREATE FORCE VIEW v3 AS SELECT * FROM v3", 1731},
    };
    for (const ViewStep &s : steps) {
        SCOPED_TRACE(s.sql);
        EXPECT_EQ(codeOf(s.sql), s.code) << records(c.err);
    }
    EXPECT_EQ(records(c.err), "ORA-01731: circular view definition encountered\n");
    // What was there is whole: the views' texts and states, and their rows.
    EXPECT_EQ(c.text("SELECT text FROM user_views WHERE view_name = 'V1'"), "SELECT a FROM t");
    EXPECT_EQ(c.text("SELECT COUNT(*) FROM user_objects WHERE object_name IN ('V3', 'V4')"), "0");
    EXPECT_EQ(c.text("SELECT COUNT(*) FROM user_objects WHERE object_type = 'VIEW' AND status = 'VALID'"), "2");
    EXPECT_EQ(c.text("SELECT SUM(a) FROM v2"), "3");
    EXPECT_EQ(c.text("SELECT SUM(a) FROM s1"), "3");
}

TEST_F(OciCircularViews, ViewsOverViewsAndAViewReadTwiceStillWork)
{
    const ViewStep steps[] = {
        {"CREATE VIEW v5 AS SELECT x.a FROM v1 x, v1 y WHERE x.a = y.a", 0},
        {"CREATE VIEW v6 AS SELECT a FROM v2 WHERE a IN (SELECT a FROM v1) AND a IN (SELECT a FROM s1)", 0},
        {"CREATE OR REPLACE VIEW v2 AS SELECT a * 10 a FROM v1", 0},
        {"CREATE OR REPLACE VIEW v7 AS SELECT a FROM v5 UNION ALL SELECT a FROM v6", 0},
        {"ALTER VIEW v7 COMPILE", 0},
        // DML through a view may read the view it changes.
        {"UPDATE v1 SET a = a + 100 WHERE a IN (SELECT a FROM v1 WHERE a > 1)", 0},
        {"DELETE FROM v1 WHERE a = (SELECT MIN(a) FROM v5)", 0},
    };
    for (const ViewStep &s : steps) {
        SCOPED_TRACE(s.sql);
        EXPECT_EQ(codeOf(s.sql), s.code) << records(c.err);
    }
    EXPECT_EQ(c.text("SELECT SUM(a) FROM t"), "102");
    EXPECT_EQ(c.text("SELECT SUM(a) FROM v7"), "102");
    EXPECT_EQ(c.text("SELECT COUNT(*) FROM user_objects WHERE object_type = 'VIEW' AND status <> 'VALID'"), "0");
}

TEST_F(OciCircularViews, ForceViewsWaitingForEachOtherCannotCloseALoop)
{
    // f1 waits for f2, which may not be made over f1.
    EXPECT_EQ(codeOf("CREATE FORCE VIEW f1 AS SELECT a FROM f2"), 24344);
    EXPECT_EQ(codeOf("CREATE VIEW f2 AS SELECT a FROM f1"), 1731);
    EXPECT_EQ(codeOf("CREATE FORCE VIEW f2 AS SELECT a FROM f1"), 1731);
    EXPECT_EQ(c.text("SELECT COUNT(*) FROM user_objects WHERE object_name = 'F2'"), "0");
    // Made over the table, f2 lets f1 compile at its first use.
    EXPECT_EQ(codeOf("CREATE VIEW f2 AS SELECT a FROM t"), 0);
    EXPECT_EQ(c.text("SELECT SUM(a) FROM f1"), "3");
    EXPECT_EQ(c.text("SELECT status FROM user_objects WHERE object_name = 'F1'"), "VALID");
    // Replacing f2 over f1 now would close the loop.
    EXPECT_EQ(codeOf("CREATE OR REPLACE VIEW f2 AS SELECT a FROM f1"), 1731);
    EXPECT_EQ(c.text("SELECT text FROM user_views WHERE view_name = 'F2'"), "SELECT a FROM t");
}

TEST_F(OciCircularViews, ALoopMadeByARenameIsToldWhenTheViewIsUsed)
{
    // v8 waits for v9; a view of the name v9 made over v8 would close a
    // loop, and so does renaming one into place.
    EXPECT_EQ(codeOf("CREATE FORCE VIEW v8 AS SELECT a FROM v9"), 24344);
    EXPECT_EQ(codeOf("CREATE FORCE VIEW v9x AS SELECT a FROM v8"), 24344);
    ASSERT_EQ(codeOf("RENAME v9x TO v9"), 0) << records(c.err);
    EXPECT_EQ(codeOf("SELECT * FROM v8"), 1731);
    EXPECT_EQ(codeOf("SELECT * FROM v9"), 1731);
    EXPECT_EQ(codeOf("ALTER VIEW v9 COMPILE"), 24344);
    EXPECT_EQ(c.text("SELECT text FROM user_errors WHERE name = 'V9'"),
              "ORA-01731: circular view definition encountered");
    EXPECT_EQ(c.text("SELECT status FROM user_objects WHERE object_name = 'V9'"), "INVALID");
    // The session goes on.
    EXPECT_EQ(c.text("SELECT SUM(a) FROM v2"), "3");
}

} // namespace
