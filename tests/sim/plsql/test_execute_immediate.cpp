// Dynamic SQL in PL/SQL: EXECUTE IMMEDIATE of DDL, DML and queries with
// INTO, of blocks with OUT arguments, the binding rules (a statement's
// placeholders by position, a block's by name) and the errors.
#include "code_fixture.h"

using namespace vnsimtest;

namespace {

class ExecuteImmediateTest : public CodeTest {
protected:
    // Runs a block whose binds are all outputs; their values afterwards.
    std::vector<std::string> block(const std::string &sql, size_t outputs)
    {
        std::vector<vnsim::Value> binds(outputs);
        auto st = s_->prepare(sql);
        std::vector<vnsim::Value *> ptrs;
        for (auto &b : binds)
            ptrs.push_back(&b);
        st->execute(ptrs);
        std::vector<std::string> out;
        for (auto &b : binds)
            out.push_back(show(b));
        return out;
    }
};

TEST_F(ExecuteImmediateTest, DdlDmlAndQueries)
{
    block("BEGIN EXECUTE IMMEDIATE 'CREATE TABLE dyn (a NUMBER, b VARCHAR2(10))'; END;", 0);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_tables WHERE table_name = 'DYN'"), (Rows{{"1"}}));

    struct Case {
        const char *block;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"BEGIN EXECUTE IMMEDIATE 'INSERT INTO dyn VALUES (:x, :y)' USING 5, 'five'; "
         "EXECUTE IMMEDIATE 'INSERT INTO dyn VALUES (:x, :y)' USING 6, 'six'; :n := 0; END;",
         {"0"}},
        {"DECLARE n NUMBER; BEGIN EXECUTE IMMEDIATE 'SELECT COUNT(*) FROM ' || 'dyn' INTO n; :n := n; END;", {"2"}},
        {"DECLARE a NUMBER; b VARCHAR2(10); BEGIN EXECUTE IMMEDIATE 'SELECT a * 2, b FROM dyn WHERE a = :1' "
         "INTO a, b USING 6; :a := a; :b := b; END;",
         {"12", "six"}},
        // A statement binds by position: the same name twice takes two arguments.
        {"DECLARE r NUMBER; BEGIN EXECUTE IMMEDIATE 'SELECT :a + :a FROM dual' INTO r USING 2, 3; :r := r; END;",
         {"5"}},
        // A block binds by name, OUT arguments coming back.
        {"DECLARE v NUMBER; BEGIN EXECUTE IMMEDIATE 'BEGIN :o := :i * 3; :o := :o + 1; END;' USING OUT v, 4; "
         ":v := v; END;",
         {"13"}},
        {"DECLARE v NUMBER := 7; BEGIN EXECUTE IMMEDIATE 'BEGIN :io := :io * 2; END;' USING IN OUT v; :v := v; "
         "END;",
         {"14"}},
        {"BEGIN EXECUTE IMMEDIATE 'UPDATE dyn SET b = :v WHERE a = :k' USING 'FIVE', 5; "
         "SELECT b INTO :b FROM dyn WHERE a = 5; END;",
         {"FIVE"}},
        {"DECLARE n NUMBER; BEGIN EXECUTE IMMEDIATE 'SELECT a FROM dyn WHERE a = 99' INTO n; "
         "EXCEPTION WHEN NO_DATA_FOUND THEN :r := 'none'; END;",
         {"none"}},
    };
    for (const Case &c : cases) {
        try {
            EXPECT_EQ(block(c.block, c.out.size()), c.out) << c.block;
        } catch (const std::exception &e) {
            ADD_FAILURE() << c.block << ": " << e.what();
        }
    }
}

TEST_F(ExecuteImmediateTest, ErrorsOfDynamicStatements)
{
    ASSERT_EQ(errorOf(*s_, "CREATE TABLE dyn (a NUMBER)"), 0);
    struct Case {
        const char *block;
        int code;
    };
    const Case cases[] = {
        {"DECLARE s VARCHAR2(10); BEGIN EXECUTE IMMEDIATE s; END;", 6535},
        {"BEGIN EXECUTE IMMEDIATE 'INSERT INTO dyn VALUES (:x)'; END;", 1008},
        {"BEGIN EXECUTE IMMEDIATE 'INSERT INTO dyn VALUES (1)' USING 2; END;", 1006},
        {"DECLARE n NUMBER; BEGIN EXECUTE IMMEDIATE 'SELECT a FROM dyn' INTO n; END;", 1403},
        {"BEGIN EXECUTE IMMEDIATE 'SELECT * FROM no_such_table'; END;", 942},
        {"BEGIN EXECUTE IMMEDIATE 'INSERT INTO dyn VALUES (1);'; END;", 911},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(*s_, c.block), c.code) << c.block;
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM dyn"), (Rows{{"0"}}));
}

TEST_F(ExecuteImmediateTest, StoredProcedureBuildsItsStatement)
{
    ASSERT_EQ(run("CREATE PROCEDURE make_table(p_name VARCHAR2, p_rows NUMBER) IS\n"
                  "BEGIN\n"
                  "  EXECUTE IMMEDIATE 'CREATE TABLE ' || p_name || ' (id NUMBER)';\n"
                  "  FOR i IN 1 .. p_rows LOOP\n"
                  "    EXECUTE IMMEDIATE 'INSERT INTO ' || p_name || ' VALUES (:1)' USING i;\n"
                  "  END LOOP;\n"
                  "END;"),
              0);
    EXPECT_EQ(errors("MAKE_TABLE", "PROCEDURE"), std::vector<std::string>{});
    block("BEGIN make_table('DYN2', 3); END;", 0);
    EXPECT_EQ(query(*s_, "SELECT SUM(id), COUNT(*) FROM dyn2"), (Rows{{"6", "3"}}));
}

} // namespace
