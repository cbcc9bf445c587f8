// Dynamic SQL in PL/SQL: EXECUTE IMMEDIATE of DDL, DML and queries with
// INTO, of blocks with OUT arguments, DML's RETURNING INTO, the binding
// rules (a statement's placeholders by position, a block's by name) and the
// errors.
#include "block_binds.h"
#include "code_fixture.h"

using namespace vnsimtest;

namespace {

class ExecuteImmediateTest : public CodeTest {
protected:
    // Runs a block whose binds are all outputs; their values afterwards.
    std::vector<std::string> block(const std::string &sql, size_t outputs)
    {
        return blockBinds(*s_, sql, std::vector<vnsim::Value>(outputs));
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

// A DML statement's RETURNING placeholders take the RETURNING INTO targets
// after the USING arguments, or OUT arguments of USING in their places.
TEST_F(ExecuteImmediateTest, ReturningIntoOfDynamicDml)
{
    ASSERT_EQ(errorOf(*s_, "CREATE TABLE ret (id NUMBER, name VARCHAR2(20), n NUMBER)"), 0);
    ASSERT_EQ(errorOf(*s_, "INSERT INTO ret SELECT 1, 'one', 10 FROM dual UNION ALL SELECT 2, 'two', 20 "
                           "FROM dual UNION ALL SELECT 3, 'three', 30 FROM dual"),
              0);
    struct Case {
        const char *block;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"DECLARE i NUMBER; s VARCHAR2(20); BEGIN EXECUTE IMMEDIATE 'INSERT INTO ret VALUES (:1, :2, :3) "
         "RETURNING id * 10, UPPER(name) INTO :4, :5' USING 4, 'four', 40 RETURNING INTO i, s; :i := i; :s := s; "
         "END;",
         {"40", "FOUR"}},
        {"DECLARE v NUMBER; BEGIN EXECUTE IMMEDIATE 'UPDATE ret SET n = n + :d WHERE id = :k RETURNING n INTO :r' "
         "USING 5, 1, OUT v; :v := v; END;",
         {"15"}},
        // An IN OUT argument serves a RETURNING placeholder too.
        {"DECLARE v NUMBER := 0; BEGIN EXECUTE IMMEDIATE 'UPDATE ret SET n = n * 2 WHERE id = :k RETURNING n "
         "INTO :r' USING 3, IN OUT v; :v := v; END;",
         {"60"}},
        // DELETE returns the row as it was; RETURN is RETURNING's other spelling.
        {"DECLARE nm VARCHAR2(20); BEGIN EXECUTE IMMEDIATE 'DELETE FROM ret WHERE id = :k RETURN name, n INTO "
         ":nm, :n' USING 2 RETURNING INTO nm, :n; :nm := nm; END;",
         {"20", "two"}},
        // The same name twice is two placeholders: two arguments.
        {"DECLARE a NUMBER; b NUMBER; BEGIN EXECUTE IMMEDIATE 'UPDATE ret SET n = :x + :x WHERE id = 1 RETURNING "
         "n, id INTO :x, :x' USING 1, 2 RETURNING INTO a, b; :a := a; :b := b; END;",
         {"3", "1"}},
    };
    for (const Case &c : cases) {
        try {
            EXPECT_EQ(block(c.block, c.out.size()), c.out) << c.block;
        } catch (const std::exception &e) {
            ADD_FAILURE() << c.block << ": " << e.what();
        }
    }
    EXPECT_EQ(query(*s_, "SELECT id, name, n FROM ret ORDER BY id"),
              (Rows{{"1", "one", "3"}, {"3", "three", "60"}, {"4", "four", "40"}}));

    // Stored code that does the same compiles and runs.
    ASSERT_EQ(run("CREATE FUNCTION bump(p_id NUMBER) RETURN NUMBER IS\n"
                  "  v NUMBER;\n"
                  "BEGIN\n"
                  "  EXECUTE IMMEDIATE 'UPDATE ret SET n = n + 1 WHERE id = :1 RETURNING n INTO :2'\n"
                  "    USING p_id RETURNING INTO v;\n"
                  "  RETURN v;\n"
                  "END;"),
              0);
    EXPECT_EQ(errors("BUMP", "FUNCTION"), std::vector<std::string>{});
    EXPECT_EQ(block("BEGIN :v := bump(4); END;", 1), std::vector<std::string>{"41"});
    // A RETURNING INTO target is checked as a variable.
    EXPECT_EQ(run("CREATE PROCEDURE lost IS\n"
                  "BEGIN\n"
                  "  EXECUTE IMMEDIATE 'DELETE FROM ret WHERE id = 1 RETURN n INTO :1' RETURN INTO nowhere;\n"
                  "END;"),
              24344);
    EXPECT_EQ(errors("LOST", "PROCEDURE"),
              (std::vector<std::string>{"3/3 PL/SQL: Statement ignored",
                                        "3/81 PLS-00201: identifier 'NOWHERE' must be declared"}));
}

TEST_F(ExecuteImmediateTest, ReturningIntoErrors)
{
    ASSERT_EQ(errorOf(*s_, "CREATE TABLE ret (id NUMBER, n NUMBER)"), 0);
    ASSERT_EQ(errorOf(*s_, "INSERT INTO ret SELECT level, level * 10 FROM dual CONNECT BY level <= 3"), 0);
    struct Case {
        const char *statement; // the EXECUTE IMMEDIATE, in a block declaring v and w
        int code;
    };
    const Case cases[] = {
        // More than one row into scalars.
        {"EXECUTE IMMEDIATE 'UPDATE ret SET n = n + 1 RETURNING n INTO :r' RETURNING INTO v;", 1422},
        {"EXECUTE IMMEDIATE 'DELETE FROM ret WHERE id > :k RETURNING n INTO :r' USING 1, OUT v;", 1422},
        // A RETURNING placeholder given an IN argument; an IN one an OUT argument.
        {"EXECUTE IMMEDIATE 'UPDATE ret SET n = :d WHERE id = :k RETURNING n INTO :r' USING 5, 1, v;", 6536},
        {"EXECUTE IMMEDIATE 'UPDATE ret SET n = :d WHERE id = 1' USING OUT v;", 6537},
        {"EXECUTE IMMEDIATE 'SELECT n FROM ret WHERE id = :k' INTO w USING OUT v;", 6537},
        // Arguments and targets against placeholders.
        {"EXECUTE IMMEDIATE 'UPDATE ret SET n = :d WHERE id = :k RETURNING n INTO :r' USING 5 RETURNING INTO v;",
         1008},
        {"EXECUTE IMMEDIATE 'UPDATE ret SET n = :d WHERE id = 1 RETURNING n INTO :r' USING 5 RETURNING INTO v, w;",
         1006},
        {"EXECUTE IMMEDIATE 'UPDATE ret SET n = :d WHERE id = 1' USING 5 RETURNING INTO v;", 1006},
    };
    for (const Case &c : cases) {
        const std::string sql = std::string("DECLARE v NUMBER; w NUMBER; BEGIN ") + c.statement + " END;";
        EXPECT_EQ(errorOf(*s_, sql), c.code) << sql;
    }
    // Handled, the error still leaves no change behind, inside a transaction
    // and as its first statement; what came before it stays.
    for (const char *before : {"UPDATE ret SET n = n + 1 WHERE id = 1", "COMMIT"}) {
        SCOPED_TRACE(before);
        exec(*s_, before);
        EXPECT_EQ(block("DECLARE v NUMBER; BEGIN EXECUTE IMMEDIATE 'UPDATE ret SET n = 0 RETURNING n INTO :r' "
                        "RETURNING INTO v; EXCEPTION WHEN TOO_MANY_ROWS THEN :e := SQLCODE; END;",
                        1),
                  std::vector<std::string>{"-1422"});
        EXPECT_EQ(query(*s_, "SELECT id, n FROM ret ORDER BY id"), (Rows{{"1", "11"}, {"2", "20"}, {"3", "30"}}));
    }
}

TEST_F(ExecuteImmediateTest, StoredProcedureBuildsItsStatement)
{
    // Stored code creates tables only with CREATE TABLE granted directly.
    inst_->exec("SYS", "GRANT CREATE TABLE TO scott");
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
