// The database's system change number, one for every process on the file:
// it never goes back between processes, each commit that changed something
// takes one above every earlier one, and ORA_ROWSCN bounds the last
// committed change of a table's rows from above, which makes the optimistic
// UPDATE ... WHERE ORA_ROWSCN = :read refuse exactly a row changed since.
#include "peer_process.h"
#include "sim_fixture.h"

#include <charconv>
#include <future>

using namespace vnsimtest;

namespace {

int64_t asNumber(const std::string &text)
{
    int64_t n = -1;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << "not a whole number: " << text;
    return n;
}

int64_t one(vnsim::Session &s, const std::string &sql)
{
    const Rows r = query(s, sql);
    EXPECT_EQ(r.size(), 1u) << sql;
    return r.empty() || r[0].empty() ? -1 : asNumber(r[0][0]);
}

int64_t peerOne(Peer &peer, const std::string &sql)
{
    std::string row = peer.ask("query " + sql);
    EXPECT_FALSE(row.empty()) << sql;
    if (!row.empty() && row.back() == ';')
        row.pop_back();
    return asNumber(row);
}

const char *const kCurrent = "SELECT current_scn FROM v$database";
const char *const kFlashback = "SELECT dbms_flashback.get_system_change_number FROM dual";

class ChangeNumberTest : public TwoProcessTest {
protected:
    void SetUp() override
    {
        TwoProcessTest::SetUp();
        inst_->exec("SYS", "GRANT SELECT ANY DICTIONARY TO scott");
    }
};

TEST_F(ChangeNumberTest, CommitsOfEitherProcessRaiseTheOneNumber)
{
    const int64_t start = one(*a_, kCurrent);
    EXPECT_EQ(one(*a_, kFlashback), start);
    Peer peer(dir_, alias_);
    // A process that opens the file later starts where the file stands.
    EXPECT_EQ(peerOne(peer, kCurrent), start);
    EXPECT_EQ(peer.ask("exec UPDATE acct SET bal = 1 WHERE id = 1"), "ok 1");
    // Uncommitted work takes no number.
    EXPECT_EQ(one(*a_, kCurrent), start);
    EXPECT_EQ(peer.ask("commit"), "ok");
    const int64_t afterPeer = one(*a_, kCurrent);
    EXPECT_GT(afterPeer, start);
    EXPECT_EQ(peerOne(peer, kFlashback), afterPeer);
    exec(*a_, "UPDATE acct SET bal = 2 WHERE id = 2");
    a_->commit();
    const int64_t afterHere = peerOne(peer, kCurrent);
    EXPECT_GT(afterHere, afterPeer);
    // DDL commits with a number of its own too.
    EXPECT_EQ(peer.ask("exec CREATE TABLE t2 (n NUMBER)"), "ok 0");
    EXPECT_GT(one(*a_, kCurrent), afterHere);
    // A commit with nothing changed needs none.
    const int64_t before = one(*a_, kCurrent);
    a_->commit();
    EXPECT_EQ(peer.ask("commit"), "ok");
    EXPECT_EQ(one(*a_, kCurrent), before);
}

TEST_F(ChangeNumberTest, ANewProcessNeverStartsBelowTheLastCommit)
{
    int64_t last = one(*a_, kCurrent);
    for (int round = 0; round < 2; ++round) {
        Peer peer(dir_, alias_);
        EXPECT_GE(peerOne(peer, kCurrent), last);
        EXPECT_EQ(peer.ask("exec INSERT INTO acct VALUES (" + std::to_string(10 + round) + ", 0)"), "ok 1");
        EXPECT_EQ(peer.ask("commit"), "ok");
        const int64_t now = peerOne(peer, kCurrent);
        EXPECT_GT(now, last);
        last = now;
    }
    EXPECT_EQ(one(*a_, kCurrent), last);
}

TEST_F(ChangeNumberTest, RowScnBoundsTheLastCommittedChange)
{
    exec(*a_, "CREATE TABLE other (n NUMBER)");
    exec(*a_, "INSERT INTO other VALUES (1)");
    a_->commit();
    const int64_t otherScn = one(*a_, "SELECT ora_rowscn FROM other");
    Peer peer(dir_, alias_);
    EXPECT_EQ(peer.ask("exec UPDATE acct SET bal = 5 WHERE id = 3"), "ok 1");
    // The other process's uncommitted change leaves the committed bound.
    const int64_t before = one(*a_, "SELECT ora_rowscn FROM acct WHERE id = 3");
    EXPECT_LE(before, one(*a_, kCurrent));
    EXPECT_EQ(peer.ask("commit"), "ok");
    const int64_t committed = one(*a_, kCurrent);
    const Rows rows = query(*a_, "SELECT a.ora_rowscn, bal FROM acct a WHERE id = 3");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_GE(asNumber(rows[0][0]), committed);
    EXPECT_GT(asNumber(rows[0][0]), before);
    EXPECT_EQ(rows[0][1], "5");
    // A table nobody changed keeps its number; the rows of one table share it.
    EXPECT_EQ(one(*a_, "SELECT ora_rowscn FROM other"), otherScn);
    EXPECT_EQ(one(*a_, "SELECT COUNT(DISTINCT ora_rowscn) FROM acct"), 1);
    EXPECT_EQ(one(*a_, "SELECT COUNT(*) FROM acct WHERE ora_rowscn > " + std::to_string(before)), 3);
    // The session's own open change: no number until it ends.
    exec(*a_, "UPDATE acct SET bal = 6 WHERE id = 3");
    EXPECT_EQ(query(*a_, "SELECT ora_rowscn FROM acct WHERE id = 3"), (Rows{{"<null>"}}));
    EXPECT_EQ(peerOne(peer, "SELECT ora_rowscn FROM acct WHERE id = 3"), asNumber(rows[0][0]));
    EXPECT_EQ(one(*a_, "SELECT ora_rowscn FROM other"), otherScn);
    a_->commit();
    EXPECT_GT(one(*a_, "SELECT ora_rowscn FROM acct WHERE id = 3"), asNumber(rows[0][0]));
}

// Read a row with its number; update it only if nobody committed a change
// since: the session here reads, the other process changes or not, and
// ends its change before the update or while the update waits for the row.
TEST_F(ChangeNumberTest, OptimisticUpdateMissesARowChangedSince)
{
    struct Case {
        const char *name;
        const char *meanwhile; // the other process's statements ("" none)
        const char *end;       // how its transaction ends
        bool whileWaiting;     // ended while the update waits for the row
        uint64_t updated;
        const char *bal;       // row 1 afterwards
    };
    const Case cases[] = {
        {"nobody changed it", "", "commit", false, 1, "101"},
        {"changed and committed before", "exec UPDATE acct SET bal = 150 WHERE id = 1", "commit", false, 0, "150"},
        {"deleted and put back", "exec DELETE FROM acct WHERE id = 1@@exec INSERT INTO acct VALUES (1, 100)",
         "commit", false, 0, "100"},
        {"changed, committed while waited for", "exec UPDATE acct SET bal = 150 WHERE id = 1", "commit", true, 0,
         "150"},
        {"changed, rolled back while waited for", "exec UPDATE acct SET bal = 150 WHERE id = 1", "rollback", true, 1,
         "101"},
    };
    Peer peer(dir_, alias_);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(*a_, "UPDATE acct SET bal = 100 WHERE id = 1");
        a_->commit();
        const Rows read = query(*a_, "SELECT bal, ora_rowscn FROM acct WHERE id = 1");
        ASSERT_EQ(read.size(), 1u);
        for (std::string rest = c.meanwhile; !rest.empty();) {
            const size_t at = rest.find("@@");
            EXPECT_EQ(peer.ask(rest.substr(0, at)), "ok 1");
            rest = at == std::string::npos ? "" : rest.substr(at + 2);
        }
        auto update = [&] {
            return exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = :1 AND ora_rowscn = :2",
                        {vnsim::Value::number("1"), vnsim::Value::number(read[0][1])});
        };
        if (c.whileWaiting) {
            auto waiting = std::async(std::launch::async, update);
            ASSERT_TRUE(awaitWaiter());
            EXPECT_EQ(peer.ask(c.end), "ok");
            ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            EXPECT_EQ(waiting.get(), c.updated);
        } else {
            EXPECT_EQ(peer.ask(c.end), "ok");
            EXPECT_EQ(update(), c.updated);
        }
        a_->commit();
        EXPECT_EQ(peer.ask("query SELECT bal FROM acct WHERE id = 1"), std::string(c.bal) + ";");
    }
}

TEST_F(ChangeNumberTest, RowScnIsRefusedWhereOracleRefusesIt)
{
    exec(*a_, "CREATE VIEW acct_v AS SELECT id, bal FROM acct");
    // A view over the table may read it from the table.
    exec(*a_, "CREATE VIEW acct_scn AS SELECT id, ora_rowscn AS scn FROM acct");
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM acct_scn WHERE scn = (SELECT MAX(ora_rowscn) FROM acct)"),
              (Rows{{"3"}}));
    const struct {
        const char *sql;
        int code;
    } cases[] = {
        {"SELECT ora_rowscn FROM acct_v", 904},
        {"INSERT INTO acct (id, ora_rowscn) VALUES (7, 1)", 904},
        {"SELECT ora_rowscn FROM acct a, acct b WHERE a.id = b.id", 918},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(*a_, c.sql), c.code) << c.sql;
}

// The number kept in the file found gone or spoilt: made again above every
// number the file still holds and what the time since the database was
// made allows, never below what was read before, even with the store gone.
TEST_F(ChangeNumberTest, ALostOrSpoiltNumberIsMadeAgainAboveWhatTheFileHolds)
{
    // The store gone first, while the numbers given are still fewer than
    // the gap a rebuilt number leaves.
    const char *const damage[] = {
        "DROP TABLE \"vn$scn\"",
        "DELETE FROM \"vn$scn\" WHERE tab = ''",
        "UPDATE \"vn$scn\" SET scn = 'x' WHERE tab = ''",
    };
    for (const char *d : damage) {
        SCOPED_TRACE(d);
        exec(*a_, "UPDATE acct SET bal = bal + 1");
        a_->commit();
        const int64_t seen = one(*a_, kCurrent);
        a_.reset();
        inst_.reset();
        vnsim::Instance::closeAll();
        rawWrite(file_, d, true);
        inst_ = vnsim::Instance::open(alias_);
        a_ = vnsim::Session::logon(inst_, "scott", "tiger");
        const int64_t now = one(*a_, kCurrent);
        EXPECT_GT(now, seen);
        exec(*a_, "UPDATE acct SET bal = bal + 1");
        a_->commit();
        EXPECT_GT(one(*a_, kCurrent), now);
    }
}

// Both locking models: a commit takes a number and stamps the tables it
// changed and no other; the session's own open change reads NULL.
class ChangeNumberModelTest : public SimTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChangeNumberModelTest, CommitStampsTheTablesItChanged)
{
    inst_->setRowLocking(GetParam());
    inst_->exec("SYS", "GRANT SELECT ANY DICTIONARY TO scott");
    auto a = scott();
    auto b = scott();
    exec(*a, "CREATE TABLE t1 (n NUMBER)");
    exec(*a, "CREATE TABLE t2 (n NUMBER)");
    exec(*a, "INSERT INTO t1 VALUES (1)");
    exec(*a, "INSERT INTO t2 VALUES (2)");
    a->commit();
    const int64_t t1 = one(*b, "SELECT ora_rowscn FROM t1");
    const int64_t t2 = one(*b, "SELECT ora_rowscn FROM t2");
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(t1, one(*b, kCurrent));
    // A statement run again reads the number again.
    auto again = b->prepare("SELECT ora_rowscn FROM t1");
    auto runAgain = [&] {
        again->execute({});
        std::vector<vnsim::Value> row;
        EXPECT_TRUE(again->fetch(row));
        const int64_t n = row.empty() ? -1 : asNumber(row[0].text);
        while (again->fetch(row)) {
        }
        return n;
    };
    EXPECT_EQ(runAgain(), t1);
    exec(*a, "UPDATE t1 SET n = 10");
    EXPECT_EQ(query(*a, "SELECT ora_rowscn FROM t1"), (Rows{{"<null>"}}));
    EXPECT_EQ(one(*a, "SELECT ora_rowscn FROM t2"), t2);
    EXPECT_EQ(one(*b, "SELECT ora_rowscn FROM t1"), t1);
    a->commit();
    const int64_t now = one(*b, kCurrent);
    EXPECT_GT(now, t1);
    EXPECT_EQ(one(*b, "SELECT ora_rowscn FROM t1"), now);
    EXPECT_EQ(runAgain(), now);
    EXPECT_EQ(one(*a, "SELECT ora_rowscn FROM t2"), t2);
    // A rollback takes none.
    exec(*b, "UPDATE t2 SET n = 20");
    b->rollback();
    EXPECT_EQ(one(*a, kCurrent), now);
    EXPECT_EQ(one(*a, "SELECT ora_rowscn FROM t2"), t2);
    // PL/SQL reads it as SQL does.
    vnsim::Value out;
    auto st = a->prepare("BEGIN :n := dbms_flashback.get_system_change_number; END;");
    st->execute({&out});
    EXPECT_EQ(asNumber(out.text), now);
    // A READ ONLY transaction reads its rows, and their numbers, as of its
    // start, yet the database's number as it is now.
    exec(*b, "SET TRANSACTION READ ONLY");
    EXPECT_EQ(one(*b, "SELECT ora_rowscn FROM t1"), now);
    exec(*a, "UPDATE t1 SET n = 11");
    a->commit();
    const int64_t later = one(*a, kCurrent);
    EXPECT_GT(later, now);
    EXPECT_EQ(one(*b, "SELECT ora_rowscn FROM t1"), now);
    EXPECT_EQ(one(*b, kCurrent), later);
    EXPECT_EQ(one(*b, kFlashback), later);
    b->commit();
    EXPECT_EQ(one(*b, "SELECT ora_rowscn FROM t1"), later);
    EXPECT_EQ(query(*a, "SELECT position, data_type, in_out FROM all_arguments WHERE package_name = "
                        "'DBMS_FLASHBACK' AND object_name = 'GET_SYSTEM_CHANGE_NUMBER'"),
              (Rows{{"0", "NUMBER", "OUT"}}));
}

INSTANTIATE_TEST_SUITE_P(Locking, ChangeNumberModelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return i.param ? "RowLocks" : "SerialisedWriters";
                         });

using ChangeNumberInstanceTest = SimTest;

TEST_F(ChangeNumberInstanceTest, RowScnIsNotThereBeforeRelease10)
{
    inst_->setProfile("9.2.0.1");
    auto s = scott();
    exec(*s, "CREATE TABLE t (n NUMBER)");
    EXPECT_EQ(errorOf(*s, "SELECT ora_rowscn FROM t"), 904);
}

// A redo log begins at the database's number when it becomes current: never
// above what V$DATABASE shows, always above the log before it.
TEST_F(ChangeNumberInstanceTest, ALogBeginsAtTheDatabasesNumber)
{
    auto d = dba();
    int64_t previous = one(*d, "SELECT first_change# FROM v$log WHERE status = 'CURRENT'");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Two switches with no commit between them as well.
        if (i % 2 == 0) {
            exec(*d, "CREATE TABLE lg" + std::to_string(i) + " (n NUMBER)");
            exec(*d, "INSERT INTO lg" + std::to_string(i) + " SELECT LEVEL FROM dual CONNECT BY LEVEL <= 50");
            d->commit();
        }
        exec(*d, "ALTER SYSTEM SWITCH LOGFILE");
        const int64_t first = one(*d, "SELECT first_change# FROM v$log WHERE status = 'CURRENT'");
        EXPECT_GT(first, previous);
        if (i % 2 == 0)
            EXPECT_EQ(first, one(*d, kCurrent));
        previous = first;
    }
}

} // namespace
