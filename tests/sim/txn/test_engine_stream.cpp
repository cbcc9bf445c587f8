// Queries that stay open while the client fetches: read consistency against
// other sessions and the session's own changes, writers of other sessions,
// errors of later rows, cancel, session end.
#include "sim_fixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace vnsimtest;
using vnsim::OraError;
using vnsim::Session;
using vnsim::Statement;
using vnsim::Value;

namespace {

// Tests queries that stay open while the client fetches row by row. SetUp commits 40 rows of t, n
// from 1 to kRows with v as 'v' followed by n, and gives two scott sessions. open returns a
// statement executed with its cursor still open; take fetches up to n rows as n:v strings, rest
// fetches all that remain, and expected builds the same strings for a range. A slice read from an
// open query therefore compares straight to the rows it held at execute. Between fetches the tests
// change, commit, cancel or end sessions and check what the query still returns.
class StreamTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        a_ = scott();
        b_ = scott();
        exec(*a_, "CREATE TABLE t (n NUMBER PRIMARY KEY, v VARCHAR2(10))");
        for (int i = 1; i <= kRows; ++i)
            exec(*a_, "INSERT INTO t VALUES (:1, :2)", {num(std::to_string(i)), txt("v" + std::to_string(i))});
        a_->commit();
        inst_->setLockWait(300);
    }
    std::unique_ptr<Statement> open(Session &s, const std::string &sql)
    {
        auto st = s.prepare(sql);
        st->execute({});
        return st;
    }
    // The next n rows of an open query as "n:v" texts.
    static std::vector<std::string> take(Statement &st, int n)
    {
        std::vector<std::string> out;
        std::vector<Value> row;
        // Stops as soon as fetch reports no more rows, so fewer than n come back near the end.
        for (int i = 0; i < n && st.fetch(row); ++i)
            out.push_back(show(row[0]) + ":" + show(row[1]));
        return out;
    }
    // 1 << 30 serves as no limit; the loop ends at the last row.
    static std::vector<std::string> rest(Statement &st) { return take(st, 1 << 30); }
    static std::vector<std::string> expected(int from, int to, const std::string &prefix = "v")
    {
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i)
            out.push_back(std::to_string(i) + ":" + prefix + std::to_string(i));
        return out;
    }

    static constexpr int kRows = 40;
    std::unique_ptr<Session> a_, b_;
};

} // namespace

TEST_F(StreamTest, OpenQueryKeepsItsSnapshotAndDoesNotHoldOffOtherWriters)
{
    auto st = open(*a_, "SELECT n, v FROM t ORDER BY n");
    EXPECT_EQ(take(*st, 5), expected(1, 5));
    // Another session writes and commits while the query is open: no wait.
    // Both sessions run on this one thread, so a writer held off by the open
    // query would never finish.
    EXPECT_EQ(exec(*b_, "UPDATE t SET v = 'x' WHERE n > 10"), uint64_t(kRows - 10));
    // With row 1000 the commit leaves 30 + 1 = 31 rows matching the later count, which is kRows -
    // 9.
    exec(*b_, "INSERT INTO t VALUES (1000, 'late')");
    b_->commit();
    // The open query goes on with the data as it was when it started ...
    EXPECT_EQ(rest(*st), expected(6, kRows));
    // ... and the session's next query sees the commit.
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM t WHERE v = 'x' OR n = 1000"),
              (Rows{{std::to_string(kRows - 9)}}));
}

TEST_F(StreamTest, NewStatementSeesOtherSessionsCommitsWhileAnOlderQueryIsOpen)
{
    auto st = open(*a_, "SELECT n, v FROM t ORDER BY n");
    EXPECT_EQ(take(*st, 1), expected(1, 1));
    exec(*b_, "DELETE FROM t WHERE n > 20");
    b_->commit();
    // The new query sees b's delete, 40 - 20 = 20 rows, while the older open query still yields
    // rows 2 to 40.
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM t"), (Rows{{"20"}}));
    EXPECT_EQ(rest(*st), expected(2, kRows));
}

TEST_F(StreamTest, OwnChangesWhileAQueryIsOpenDoNotReachIt)
{
    // A table-driven walk over what the session can do with a query open.
    struct Case {
        const char *name;
        std::function<void(Session &)> act;
        Rows after; // SELECT COUNT(*), MIN(v) FROM t afterwards
    };
    std::vector<Case> cases = {
        {"update", [](Session &s) { exec(s, "UPDATE t SET v = 'changed'"); },
         {{std::to_string(kRows), "changed"}}},
        {"delete", [](Session &s) { exec(s, "DELETE FROM t WHERE n > 3"); }, {{"3", "v1"}}},
        {"insert and commit",
         [](Session &s) {
             exec(s, "INSERT INTO t SELECT n + 100, 'a' FROM t");
             s.commit();
         },
         {{std::to_string(2 * kRows), "a"}}},
        {"update and roll back",
         [](Session &s) {
             exec(s, "UPDATE t SET v = 'gone'");
             s.rollback();
         },
         {{std::to_string(kRows), "v1"}}},
        {"ddl", [](Session &s) { exec(s, "CREATE TABLE other (x NUMBER)"); },
         {{std::to_string(kRows), "v1"}}},
        {"select for update",
         [](Session &s) { query(s, "SELECT n FROM t WHERE n = 1 FOR UPDATE"); },
         {{std::to_string(kRows), "v1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = scott();
        // The filter n <= 40 keeps the rows that the insert case adds, numbered from 101, outside
        // the open query's range.
        auto st = open(*s, "SELECT n, v FROM t WHERE n <= 40 ORDER BY n");
        EXPECT_EQ(take(*st, 2), expected(1, 2));
        c.act(*s);
        // Each case's next query does see its change: insert and commit doubles the rows to 80,
        // and 'a' sorts before 'v1' as MIN(v).
        EXPECT_EQ(query(*s, "SELECT COUNT(*), MIN(v) FROM t"), c.after);
        EXPECT_EQ(rest(*st), expected(3, kRows));
        s->rollback();
        s.reset();
        // a_ removes rows above 40 and rebuilds v as 'v' || n, undoing whatever a case committed
        // before the next case.
        a_->rollback();
        exec(*a_, "DELETE FROM t WHERE n > 40");
        exec(*a_, "UPDATE t SET v = 'v' || n");
        a_->commit();
    }
}

TEST_F(StreamTest, QueryOpenedInsideATransactionSeesItsOwnChangesAsOfTheOpen)
{
    exec(*a_, "INSERT INTO t VALUES (41, 'v41')");
    auto st = open(*a_, "SELECT n, v FROM t ORDER BY n");
    EXPECT_EQ(take(*st, 1), expected(1, 1));
    exec(*a_, "INSERT INTO t VALUES (42, 'v42')");
    // The rollback removes 41 from the table but not from the query opened while it existed; 42,
    // inserted after the open, never reaches the query.
    a_->rollback();
    EXPECT_EQ(rest(*st), expected(2, 41));
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM t"), (Rows{{std::to_string(kRows)}}));
}

TEST_F(StreamTest, TwoOpenQueriesInterleaveAndReExecuteStartsOver)
{
    auto x = open(*a_, "SELECT n, v FROM t WHERE n <= 10 ORDER BY n");
    auto y = open(*a_, "SELECT n, v FROM t WHERE n > 30 ORDER BY n");
    EXPECT_EQ(take(*x, 3), expected(1, 3));
    EXPECT_EQ(take(*y, 3), expected(31, 33));
    EXPECT_EQ(take(*x, 3), expected(4, 6));
    // Re-executing x restarts it at row 1 without moving y from row 34.
    x->execute({});
    EXPECT_EQ(rest(*x), expected(1, 10));
    EXPECT_EQ(rest(*y), expected(34, kRows));
    std::vector<Value> row;
    EXPECT_THROW(x->fetch(row), OraError); // past the end: ORA-01002
    // A closed cursor answers any later fetch with 1002.
    y->closeCursor();
    try {
        y->fetch(row);
        FAIL();
    } catch (const OraError &e) {
        EXPECT_EQ(e.code, 1002);
    }
}

TEST_F(StreamTest, ErrorOfALaterRowComesWithTheFetchOfThatRow)
{
    // Rows 1 and 2 give 1/2 and 1/1; row 3 divides by zero, so the error is held back until the
    // third fetch.
    auto st = open(*a_, "SELECT n, 1 / (3 - n) FROM t ORDER BY n");
    std::vector<Value> row;
    ASSERT_TRUE(st->fetch(row));
    EXPECT_EQ(show(row[1]), ".5");
    ASSERT_TRUE(st->fetch(row));
    EXPECT_EQ(show(row[1]), "1");
    try {
        st->fetch(row);
        FAIL() << "the third row divides by zero";
    } catch (const OraError &e) {
        EXPECT_EQ(e.code, 1476);
    }
    // The fetch after the error throws as well.
    EXPECT_THROW(st->fetch(row), OraError);
    // An error of the first row is the execute's.
    auto first = a_->prepare("SELECT 1 / (n - 1) FROM t ORDER BY n");
    try {
        first->execute({});
        FAIL();
    } catch (const OraError &e) {
        EXPECT_EQ(e.code, 1476);
    }
}

TEST_F(StreamTest, CancelledCallLeavesOpenQueriesAndLaterCallsWorking)
{
    auto st = open(*a_, "SELECT n, v FROM t ORDER BY n");
    EXPECT_EQ(take(*st, 2), expected(1, 2));
    // Sent until the query has returned: a cancel that comes before the
    // statement begins is cleared by its start.
    std::atomic<bool> returned{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        while (!returned) {
            a_->cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    int code = 0;
    try {
        // A six-way self-join of 40 rows has 40^6, about 4.1 billion, combinations, so it is still
        // running when a cancel arrives.
        query(*a_, "SELECT COUNT(*) FROM t t1, t t2, t t3, t t4, t t5, t t6");
    } catch (const OraError &e) {
        code = e.code;
    }
    returned = true;
    canceller.join();
    EXPECT_EQ(code, 1013);
    // The session and its older open query keep working after the cancelled call.
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM t"), (Rows{{std::to_string(kRows)}}));
    EXPECT_EQ(rest(*st), expected(3, kRows));
}

TEST_F(StreamTest, SessionEndClosesOpenQueries)
{
    auto st = open(*a_, "SELECT n, v FROM t ORDER BY n");
    EXPECT_EQ(take(*st, 1), expected(1, 1));
    // end closes st along with the session, so its next fetch fails with 1012.
    a_->end();
    std::vector<Value> row;
    try {
        st->fetch(row);
        FAIL();
    } catch (const OraError &e) {
        EXPECT_EQ(e.code, 1012);
    }
    // The other session writes freely afterwards.
    EXPECT_EQ(exec(*b_, "DELETE FROM t"), uint64_t(kRows));
    b_->commit();
}

TEST_F(StreamTest, NumbersReadStraightFromStorageKeepOraclesTextForm)
{
    exec(*a_, "CREATE TABLE nums (k NUMBER, x NUMBER)");
    // 1e39 still prints in full as 40 digits, while 1e41 and 1e-41 switch to the E form.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "0"},           {"5", "5"},
        {"-5", "-5"},         {"0.5", ".5"},
        {"-0.5", "-.5"},      {"12.25", "12.25"},
        {"-12.25", "-12.25"}, {"0.000123", ".000123"},
        {"-0.000123", "-.000123"}, {"123000", "123000"},
        {"-123000", "-123000"},    {"1e39", "1000000000000000000000000000000000000000"},
        {"1e41", "1.0E+41"},        {"-1e41", "-1.0E+41"},
        {"1234567890123456789012345678901234567890", "1234567890123456789012345678901234567890"},
        {"1e-41", "1.0E-41"},
    };
    // Each value goes in as text through TO_NUMBER, and k keeps the cases in order for the ORDER
    // BY.
    for (size_t i = 0; i < cases.size(); ++i)
        exec(*a_, "INSERT INTO nums VALUES (:1, TO_NUMBER(:2))",
             {num(std::to_string(i)), txt(cases[i].first)});
    auto rows = query(*a_, "SELECT x, TO_CHAR(x) FROM nums ORDER BY k");
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        // The fetched text is the one the server's own conversion gives.
        EXPECT_EQ(rows[i][0], rows[i][1]);
        // Values in E form are checked only against TO_CHAR, not against the listed text.
        if (cases[i].second.find('E') == std::string::npos) {
            EXPECT_EQ(rows[i][0], cases[i].second);
        }
    }
}
