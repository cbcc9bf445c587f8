// SYSDATE, SYSTIMESTAMP and the CURRENT_ values read one moment for each
// run of a statement, however many rows it reads or writes and however
// long its fetches take; each statement of a block reads its own.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class StatementTimeTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->exec("SYS", "GRANT EXECUTE ON dbms_lock TO scott");
        s_ = scott();
        // Returns once the clock has passed into another second (1), or
        // gives up (0) if it never does.
        exec(*s_, "CREATE FUNCTION next_second RETURN NUMBER AS "
                  "  started DATE := SYSDATE; "
                  "BEGIN "
                  "  FOR i IN 1 .. 1000 LOOP "
                  "    IF SYSDATE <> started THEN RETURN 1; END IF; "
                  "    DBMS_LOCK.SLEEP(0.01); "
                  "  END LOOP; "
                  "  RETURN 0; "
                  "END;");
    }
    void TearDown() override
    {
        vnsim::setClock("");
        s_.reset();
        SimTest::TearDown();
    }
    std::unique_ptr<vnsim::Session> s_;
};

// The rows of one statement are read across a second's end: every row
// holds the moment the statement began.
TEST_F(StatementTimeTest, EveryRowOfARunReadsOneMoment)
{
    exec(*s_, "CREATE TABLE stamps (a DATE, waited NUMBER, b DATE, ts TIMESTAMP WITH TIME ZONE, "
              "cts TIMESTAMP WITH TIME ZONE, lts TIMESTAMP, cd DATE)");
    EXPECT_EQ(exec(*s_, "INSERT INTO stamps SELECT SYSDATE, next_second(), SYSDATE, SYSTIMESTAMP, "
                        "CURRENT_TIMESTAMP, LOCALTIMESTAMP, CURRENT_DATE FROM dual CONNECT BY LEVEL <= 2"),
              2u);
    EXPECT_EQ(query(*s_, "SELECT COUNT(DISTINCT a), COUNT(DISTINCT b), COUNT(DISTINCT ts), COUNT(DISTINCT cts), "
                         "COUNT(DISTINCT lts), COUNT(DISTINCT cd), MIN(waited) FROM stamps"),
              (Rows{{"1", "1", "1", "1", "1", "1", "1"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM stamps WHERE a = b AND CAST(ts AS DATE) = a AND cd = a"),
              (Rows{{"2"}}));
    // A query's rows, and an UPDATE's.
    EXPECT_EQ(query(*s_, "SELECT COUNT(DISTINCT t) FROM (SELECT next_second() w, SYSTIMESTAMP t FROM stamps)"),
              (Rows{{"1"}}));
    EXPECT_EQ(exec(*s_, "UPDATE stamps SET a = SYSDATE, waited = next_second(), b = SYSDATE"), 2u);
    EXPECT_EQ(query(*s_, "SELECT COUNT(DISTINCT a), COUNT(*) FROM stamps WHERE a = b AND waited = 1"),
              (Rows{{"1", "2"}}));
}

// Each statement a block runs, and each expression it reads, takes the
// clock anew: the block waits for the next second and sees it come.
TEST_F(StatementTimeTest, EachStatementOfABlockReadsItsOwnMoment)
{
    exec(*s_, "CREATE TABLE marks (d DATE)");
    exec(*s_, "BEGIN INSERT INTO marks VALUES (SYSDATE); "
              "IF next_second() = 1 THEN INSERT INTO marks VALUES (SYSDATE); END IF; END;");
    EXPECT_EQ(query(*s_, "SELECT COUNT(DISTINCT d), COUNT(*) FROM marks"), (Rows{{"2", "2"}}));
}

// A query's rows fetched after the clock moved hold the moment of the
// execute; the next execute reads the clock again.
TEST_F(StatementTimeTest, FetchesAfterTheClockMovedKeepTheExecutesMoment)
{
    exec(*s_, "CREATE TABLE fifty AS SELECT LEVEL n FROM dual CONNECT BY LEVEL <= 50");
    vnsim::setClock("2024-05-01 10:00:00");
    auto st = s_->prepare("SELECT TO_CHAR(SYSDATE, 'HH24:MI:SS'), TO_CHAR(SYSTIMESTAMP, 'HH24:MI:SS'), "
                          "TO_CHAR(CURRENT_DATE, 'HH24:MI:SS') FROM fifty");
    st->execute({});
    std::vector<vnsim::Value> row;
    ASSERT_TRUE(st->fetch(row));
    EXPECT_EQ(row[0].text, "10:00:00");
    vnsim::clockAdvance(3600);
    // Another statement between the fetches reads the clock as it now is.
    EXPECT_EQ(query(*s_, "SELECT TO_CHAR(SYSDATE, 'HH24:MI:SS') FROM dual"), (Rows{{"11:00:00"}}));
    int rows = 1;
    while (st->fetch(row)) {
        ++rows;
        EXPECT_EQ(row[0].text, "10:00:00");
        EXPECT_EQ(row[1].text, "10:00:00");
        EXPECT_EQ(row[2].text, "10:00:00");
    }
    EXPECT_EQ(rows, 50);
    st->execute({});
    ASSERT_TRUE(st->fetch(row));
    EXPECT_EQ(row[0].text, "11:00:00");
}

// LOCALTIMESTAMP(p) and CURRENT_TIMESTAMP(p) are the statement's moment
// described with p digits of the fraction; a precision outside 0..9, or
// not a whole number, is refused.
TEST_F(StatementTimeTest, ClockTimestampsTakeAPrecision)
{
    vnsim::setClock("2024-05-01 10:00:00");
    exec(*s_, "ALTER SESSION SET TIME_ZONE = '+09:00'");
    auto st = s_->prepare("SELECT LOCALTIMESTAMP(0), CURRENT_TIMESTAMP(3), LOCALTIMESTAMP(9), "
                          "TO_CHAR(LOCALTIMESTAMP(2), 'YYYY-MM-DD HH24:MI:SS'), "
                          "TO_CHAR(CURRENT_TIMESTAMP(0), 'HH24:MI TZH:TZM'), "
                          "TO_CHAR(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS'), "
                          "TO_CHAR(CURRENT_TIMESTAMP, 'HH24:MI TZH:TZM') FROM dual");
    st->execute({});
    const std::vector<vnsim::ColumnInfo> cols = st->describe();
    ASSERT_EQ(cols.size(), 7u);
    EXPECT_EQ(cols[0].type, vnsim::type::Timestamp);
    EXPECT_EQ(cols[0].scale, 0);
    EXPECT_EQ(cols[1].type, vnsim::type::TimestampTz);
    EXPECT_EQ(cols[1].scale, 3);
    EXPECT_EQ(cols[2].scale, 9);
    std::vector<vnsim::Value> row;
    ASSERT_TRUE(st->fetch(row));
    EXPECT_EQ(row[3].text.substr(0, 10), "2024-05-01");
    EXPECT_EQ(row[3].text, row[5].text);
    EXPECT_EQ(row[4].text.substr(5), " +09:00");
    EXPECT_EQ(row[4].text, row[6].text);
    const struct {
        const char *sql;
        int error;
    } refused[] = {
        {"SELECT LOCALTIMESTAMP(10) FROM dual", 30088},
        {"SELECT CURRENT_TIMESTAMP(1.5) FROM dual", 30088},
        {"SELECT LOCALTIMESTAMP(dummy) FROM dual", 30088},
    };
    for (const auto &c : refused)
        EXPECT_EQ(errorOf(*s_, c.sql), c.error) << c.sql;
}

} // namespace
