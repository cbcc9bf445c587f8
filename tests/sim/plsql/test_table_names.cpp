// A name where a SQL statement of a block wants a table (FROM, JOIN, the
// target of INSERT, UPDATE, DELETE, MERGE, LOCK TABLE, MERGE's USING) is the
// schema object's, whatever variable or parameter the block or the unit
// calls so; the variable stays the value everywhere else in the statement.
#include "block_binds.h"

using namespace vnsimtest;

namespace {

class TableNameTest : public BlockRunTest {
protected:
    void SetUp() override
    {
        BlockRunTest::SetUp();
        exec(*s_, "CREATE TABLE l (id NUMBER, c CLOB)");
        exec(*s_, "INSERT INTO l VALUES (1, 'first')");
        exec(*s_, "CREATE TABLE m (id NUMBER, n NUMBER)");
        exec(*s_, "INSERT INTO m VALUES (1, 10)");
        exec(*s_, "CREATE TABLE d (id NUMBER)");
        exec(*s_, "COMMIT");
        other_ = scott();
    }
    std::unique_ptr<vnsim::Session> other_;
};

TEST_F(TableNameTest, AVariableNamedLikeATableLeavesTheTableItsPlace)
{
    const BlockCase cases[] = {
        {"a CLOB read FOR UPDATE from the table of its name",
         "DECLARE l CLOB; BEGIN SELECT c INTO l FROM l WHERE id = 1 FOR UPDATE; DBMS_OUTPUT.PUT_LINE(l); END;",
         {"first"}},
        {"a FROM list, a JOIN and a subquery",
         "DECLARE l NUMBER := 1; m NUMBER; BEGIN\n"
         "  SELECT COUNT(*) INTO m FROM m, l WHERE l = 1; DBMS_OUTPUT.PUT_LINE(m);\n"
         "  SELECT COUNT(*) INTO m FROM l JOIN m USING (id); DBMS_OUTPUT.PUT_LINE(m);\n"
         "  SELECT COUNT(*) INTO m FROM dual WHERE EXISTS (SELECT 1 FROM scott.l WHERE id = l); "
         "DBMS_OUTPUT.PUT_LINE(m);\nEND;",
         {"1", "1", "1"}},
        {"FROM in EXTRACT and TRIM takes the variable",
         "DECLARE d DATE := DATE '2024-05-06'; l VARCHAR2(9) := 'xabx'; BEGIN\n"
         "  DBMS_OUTPUT.PUT_LINE(EXTRACT(YEAR FROM d));\n"
         "  SELECT TRIM('x' FROM l) INTO l FROM dual; DBMS_OUTPUT.PUT_LINE(l);\nEND;",
         {"2024", "ab"}},
        {"a cursor's query", "DECLARE m VARCHAR2(5) := 'x'; CURSOR k IS SELECT n FROM m; BEGIN\n"
         "  FOR r IN k LOOP DBMS_OUTPUT.PUT_LINE(r.n || m); END LOOP;\n"
         "  FOR r IN (SELECT id FROM m) LOOP DBMS_OUTPUT.PUT_LINE(r.id || m); END LOOP;\nEND;",
         {"10x", "1x"}},
    };
    expectPrinted(cases);
}

// The statements that change a table, in a block and in a procedure whose
// parameter is named like it; another session reads what they left.
TEST_F(TableNameTest, ChangesReachTheTableNamedLikeAVariable)
{
    EXPECT_EQ(run("DECLARE m NUMBER := 2; BEGIN\n"
                  "  LOCK TABLE m IN EXCLUSIVE MODE;\n"
                  "  INSERT INTO m VALUES (2, m);\n"
                  "  INSERT INTO m (id, n) SELECT id + 10, m + 1 FROM m WHERE id = 1;\n"
                  "  UPDATE m SET n = n + m WHERE id = 1;\n"
                  "  DELETE m WHERE id = m;\n"
                  "  DELETE FROM m WHERE id = 11 RETURNING n INTO m;\n"
                  "  DBMS_OUTPUT.PUT_LINE(m);\n"
                  "  MERGE INTO m USING d ON (m.id = d.id) WHEN NOT MATCHED THEN INSERT VALUES (d.id, m);\n"
                  "  COMMIT;\nEND;"),
              (std::vector<std::string>{"3"}));
    EXPECT_EQ(query(*other_, "SELECT id, n FROM m ORDER BY id"), (Rows{{"1", "12"}}));

    exec(*s_, "INSERT INTO d VALUES (7)");
    exec(*s_, "CREATE OR REPLACE PROCEDURE fill(m NUMBER, d NUMBER) IS\nBEGIN\n"
              "  MERGE INTO m USING d ON (m.id = d.id) WHEN NOT MATCHED THEN INSERT VALUES (d.id, m + d);\n"
              "  UPDATE m SET n = m WHERE id = d;\nEND;");
    EXPECT_EQ(query(*s_, "SELECT status FROM user_objects WHERE object_name = 'FILL'"), (Rows{{"VALID"}}));
    EXPECT_EQ(run("BEGIN fill(3, 1); COMMIT; END;"), (std::vector<std::string>{}));
    EXPECT_EQ(query(*other_, "SELECT id, n FROM m ORDER BY id"), (Rows{{"1", "3"}, {"7", "4"}}));
}

} // namespace
