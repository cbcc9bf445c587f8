// Reading as of one moment while another session commits, in another
// process on the same database file or on a thread of this one:
// - a query (and the query of an INSERT ... SELECT) reads every row as of
//   one moment, never half of another transaction's committed work;
// - SELECT ... FOR UPDATE returns its rows as they stand once they are
//   locked, so that a read-then-update loop of two sessions loses no update
//   (SQL, PL/SQL's SELECT INTO and an explicit cursor).
// What the sessions left is read back through a third session.
#include "session_peer.h"
#include "sim_fixture.h"

#include <future>

using namespace vnsimtest;

namespace {

class ReadConsistencyTest : public PeerModeTest {};

// The value of the first column of the first row.
std::string firstValueOf(vnsim::Session &s, const std::string &sql)
{
    Rows r = query(s, sql);
    return r.empty() || r[0].empty() ? std::string() : r[0][0];
}

TEST_P(ReadConsistencyTest, QueriesReadOneMomentWhileAnotherSessionCommitsMoves)
{
    exec(*a_, "CREATE TABLE mv (id NUMBER PRIMARY KEY, v NUMBER)");
    exec(*a_, "INSERT INTO mv SELECT LEVEL, 100 FROM DUAL CONNECT BY LEVEL <= 2000");
    exec(*a_, "CREATE TABLE mv_ctl (moves NUMBER, stop NUMBER)");
    exec(*a_, "INSERT INTO mv_ctl VALUES (0, 0)");
    exec(*a_, "CREATE TABLE mv_sums (total NUMBER, cnt NUMBER)");
    a_->commit();
    auto other = otherSession();
    // Each move takes 5 from one row and gives it to another, and commits.
    other->send("loop until SELECT stop FROM mv_ctl @@ UPDATE mv SET v = v - 5 WHERE id = MOD(:i * 7, 2000) + 1 @@ "
                "UPDATE mv SET v = v + 5 WHERE id = MOD(:i * 13, 2000) + 1 @@ UPDATE mv_ctl SET moves = :i");
    for (int i = 0; i < 100000 && firstValueOf(*a_, "SELECT moves FROM mv_ctl") == "0"; ++i)
        std::this_thread::yield();
    const long movesBefore = std::atol(firstValueOf(*a_, "SELECT moves FROM mv_ctl").c_str());
    ASSERT_GT(movesBefore, 0) << "the other session never moved";
    // The same query prepared anew and executed again, and an INSERT ... SELECT.
    // Conditions that hold for every row give its parse the time a real
    // query's takes, during which the others' transactions come and go.
    std::string sum = "SELECT SUM(v), COUNT(*) FROM mv WHERE 1 = (SELECT 1 FROM DUAL WHERE 0 = 0";
    for (int k = 1; k <= 150; ++k)
        sum += " AND " + std::to_string(k) + " > 0";
    sum += ")";
    auto again = a_->prepare(sum);
    int wrong = 0;
    for (int q = 0; q < 400; ++q) {
        Rows fresh = query(*a_, sum);
        again->execute({});
        std::vector<vnsim::Value> row;
        Rows reused;
        while (again->fetch(row))
            reused.push_back({row[0].text, row[1].text});
        for (const Rows &got : {fresh, reused})
            if (got != Rows{{"200000", "2000"}} && wrong++ < 5)
                ADD_FAILURE() << "query " << q << " read " << got[0][0] << ", " << got[0][1];
        if (q % 10 == 0) {
            exec(*a_, "INSERT INTO mv_sums SELECT SUM(v), COUNT(*) FROM mv");
            a_->commit();
        }
    }
    const long movesAfter = std::atol(firstValueOf(*a_, "SELECT moves FROM mv_ctl").c_str());
    EXPECT_GT(movesAfter, movesBefore) << "the queries did not meet the other session's commits";
    exec(*a_, "UPDATE mv_ctl SET stop = 1");
    a_->commit();
    const std::string done = other->answer();
    ASSERT_EQ(done.rfind("done ", 0), 0u) << done;
    EXPECT_EQ(readBack("SELECT SUM(v), COUNT(*) FROM mv"), (Rows{{"200000", "2000"}}));
    EXPECT_EQ(readBack("SELECT moves FROM mv_ctl"), (Rows{{done.substr(5)}}));
    EXPECT_EQ(readBack("SELECT COUNT(*), MIN(total), MAX(total), MIN(cnt), MAX(cnt) FROM mv_sums"),
              (Rows{{"40", "200000", "200000", "2000", "2000"}}));
}

// How each session reads the row, locks it and writes it back plus one.
struct LostUpdateCase {
    const char *name;
    // The loop of n transactions for session `who`, as a command line.
    std::string (*command)(int n, const char *who);
};

std::string clientFetchLoop(int n, const char *who)
{
    return "loop " + std::to_string(n) + " SELECT v FROM lu WHERE id = 1 FOR UPDATE @@ UPDATE lu SET v = :x + 1 WHERE id = 1 @@ " +
           "INSERT INTO lu_log VALUES ('" + who + "', :x)";
}

std::string selectIntoLoop(int n, const char *who)
{
    return "exec DECLARE x NUMBER; BEGIN FOR i IN 1.." + std::to_string(n) +
           " LOOP SELECT v INTO x FROM lu WHERE id = 1 FOR UPDATE; UPDATE lu SET v = x + 1 WHERE id = 1; "
           "INSERT INTO lu_log VALUES ('" + who + "', x); COMMIT; END LOOP; END;";
}

std::string cursorLoop(int n, const char *who)
{
    return "exec DECLARE CURSOR c IS SELECT v FROM lu WHERE id = 1 FOR UPDATE; x NUMBER; BEGIN FOR i IN 1.." +
           std::to_string(n) +
           " LOOP OPEN c; FETCH c INTO x; UPDATE lu SET v = x + 1 WHERE CURRENT OF c; CLOSE c; "
           "INSERT INTO lu_log VALUES ('" + who + "', x); COMMIT; END LOOP; END;";
}

const LostUpdateCase kLostUpdateCases[] = {
    {"client fetch", clientFetchLoop},
    {"SELECT INTO", selectIntoLoop},
    {"explicit cursor", cursorLoop},
};

TEST_P(ReadConsistencyTest, ForUpdateReadsTheRowAsItStandsOnceLocked)
{
    exec(*a_, "CREATE TABLE lu (id NUMBER PRIMARY KEY, v NUMBER)");
    exec(*a_, "CREATE TABLE lu_log (who VARCHAR2(1), x NUMBER)");
    a_->commit();
    const int n = 150;
    for (const LostUpdateCase &c : kLostUpdateCases) {
        SCOPED_TRACE(c.name);
        exec(*a_, "DELETE FROM lu");
        exec(*a_, "DELETE FROM lu_log");
        exec(*a_, "INSERT INTO lu VALUES (1, 0)");
        a_->commit();
        auto other = otherSession();
        auto mine = std::async(std::launch::async, [&] { return runSessionCommand(*a_, c.command(n, "A")); });
        other->send(c.command(n, "B"));
        const std::string theirs = other->answer();
        const std::optional<std::string> ours = mine.get();
        EXPECT_EQ(theirs.rfind("ORA-", 0), std::string::npos) << theirs;
        EXPECT_EQ(ours.value_or("?").rfind("ORA-", 0), std::string::npos) << ours.value_or("?");
        const std::string total = std::to_string(2 * n);
        EXPECT_EQ(readBack("SELECT v FROM lu"), (Rows{{total}}));
        // Every value was read once: no two sessions wrote back the same one.
        EXPECT_EQ(readBack("SELECT COUNT(*), COUNT(DISTINCT x), MIN(x), MAX(x) FROM lu_log"),
                  (Rows{{total, total, "0", std::to_string(2 * n - 1)}}));
    }
}

// A query of rows another process changed and holds reads each row's
// committed version from its record once: four times the rows, about four
// times the pages read (a look through all the holder's records for each
// row made it sixteen).
TEST_F(TwoProcessTest, QueryOfRowsAnotherProcessHoldsGrowsWithTheRows)
{
    const int rows = 1000;
    exec(*a_, "CREATE TABLE held (id NUMBER PRIMARY KEY, v NUMBER)");
    exec(*a_, "INSERT INTO held SELECT LEVEL, 1 FROM dual CONNECT BY LEVEL <= " + std::to_string(4 * rows));
    a_->commit();
    Peer peer(dir_, alias_);
    std::vector<int> pages;
    for (int n : {rows, 4 * rows}) {
        ASSERT_EQ(peer.ask("exec UPDATE held SET v = 0 WHERE id <= " + std::to_string(n)), "ok " + std::to_string(n));
        Rows sum;
        pages.push_back(pagesRead(*a_, [&] { sum = query(*a_, "SELECT SUM(v) FROM held"); }));
        EXPECT_EQ(sum, (Rows{{std::to_string(4 * rows)}}));
        ASSERT_EQ(peer.ask("rollback"), "ok");
    }
    EXPECT_LT(pages[1], 8 * pages[0]) << pages[0] << " pages for " << rows << " rows, " << pages[1] << " for "
                                      << 4 * rows;
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadConsistencyTest, ::testing::Values(PeerMode::Process, PeerMode::Thread),
                         peerModeName);

} // namespace
