// CALL, UNISTR, and the GROUP BY extensions and interval types the simulator
// does not model.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class SqlStatementTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(SqlStatementTest, CallRunsProceduresAndFunctions)
{
    exec(*s_, "CREATE TABLE log_t (n NUMBER)");
    exec(*s_, "CREATE PROCEDURE add_log(p NUMBER) AS BEGIN INSERT INTO log_t VALUES (p); END;");
    exec(*s_, "CREATE FUNCTION twice(p NUMBER) RETURN NUMBER AS BEGIN RETURN p * 2; END;");
    exec(*s_, "CREATE PROCEDURE no_args AS BEGIN INSERT INTO log_t VALUES (0); END;");
    EXPECT_EQ(errorOf(*s_, "CALL add_log(5)"), 0);
    std::vector<vnsim::Value> binds = {num("7")};
    exec(*s_, "CALL add_log(:n)", binds);
    EXPECT_EQ(errorOf(*s_, "CALL no_args()"), 0);
    EXPECT_EQ(query(*s_, "SELECT n FROM log_t ORDER BY n"), (Rows{{"0"}, {"5"}, {"7"}}));
    // CALL wants its brackets, even empty.
    EXPECT_EQ(errorOf(*s_, "CALL no_args"), 6576);
    // A function's result goes INTO a bind.
    auto st = s_->prepare("CALL twice(21) INTO :r");
    vnsim::Value r;
    std::vector<vnsim::Value *> ptrs = {&r};
    st->execute(ptrs);
    EXPECT_EQ(r.text, "42");
    EXPECT_NE(errorOf(*s_, "CALL no_such_proc(1)"), 0);
}

TEST_F(SqlStatementTest, CallIsNewIn8i)
{
    inst_->setProfile("8.0.6");
    exec(*s_, "CREATE PROCEDURE p AS BEGIN NULL; END;");
    EXPECT_EQ(errorOf(*s_, "CALL p()"), 3001);
}

TEST_F(SqlStatementTest, UnistrDecodesEscapes)
{
    struct Case {
        const char *arg, *expected;
        int error;
    } cases[] = {
        {"'abc'", "abc", 0},
        {"'\\00e9t\\00E9'", "\xc3\xa9t\xc3\xa9", 0},
        {"'\\65e5\\672c'", "\xe6\x97\xa5\xe6\x9c\xac", 0},
        {"'\\D83D\\DE00'", "\xf0\x9f\x98\x80", 0},
        {"'a\\\\b'", "a\\b", 0},
        {"'\\12'", "", 30186},
        {"'\\zzzz'", "", 30186},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        std::string sql = std::string("SELECT UNISTR(") + c.arg + ") FROM dual";
        EXPECT_EQ(errorOf(*s_, sql), c.error);
        if (!c.error) {
            EXPECT_EQ(query(*s_, sql), (Rows{{c.expected}}));
        }
    }
    EXPECT_EQ(query(*s_, "SELECT NVL(UNISTR(NULL), '-') FROM dual"), (Rows{{"-"}}));
}

TEST_F(SqlStatementTest, GroupByExtensionsRunAndIntervalsExistFromRelease9)
{
    exec(*s_, "CREATE TABLE g (a NUMBER, b NUMBER)");
    for (const char *sql : {"SELECT a, SUM(b) FROM g GROUP BY ROLLUP (a)",
                            "SELECT a, b, COUNT(*) FROM g GROUP BY CUBE (a, b)",
                            "SELECT a, COUNT(*) FROM g GROUP BY GROUPING SETS ((a), ())",
                            "SELECT GROUPING(a) FROM g GROUP BY a", "SELECT GROUPING_ID(a) FROM g GROUP BY a"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(errorOf(*s_, sql), 0);
    }
    exec(*s_, "CREATE TABLE h2 (rollup NUMBER, cube NUMBER)");
    EXPECT_EQ(query(*s_, "SELECT rollup, cube FROM h2 GROUP BY rollup, cube"), Rows{});
    // The interval types run; in 8i they did not exist.
    for (const char *sql : {"SELECT SYSDATE + INTERVAL '1' DAY FROM dual", "SELECT TO_YMINTERVAL('01-02') FROM dual",
                            "SELECT NUMTODSINTERVAL(1, 'DAY') FROM dual",
                            "CREATE TABLE iv (a INTERVAL YEAR TO MONTH)"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(errorOf(*s_, sql), 0);
    }
    inst_->setProfile("8.1.7.4");
    EXPECT_EQ(errorOf(*s_, "SELECT TO_YMINTERVAL('01-02') FROM dual"), 904);
    // Columns of those names still work.
    exec(*s_, "CREATE TABLE h (rollup NUMBER, cube NUMBER)");
    EXPECT_EQ(errorOf(*s_, "SELECT rollup, cube FROM h GROUP BY rollup, cube"), 0);
}

} // namespace
