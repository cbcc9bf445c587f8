// A disk that fills up under the database, for a process on the database
// file (sim_txn_peer) while this process's writes still have room. Two ways,
// both open to any user: the peer's files may not grow past one byte
// (RLIMIT_FSIZE: the system refuses each write past it, EFBIG), or the
// simulator's file layer refuses each write past a file's end as a full
// file system does (ENOSPC). The peer's statements, COMMIT, ROLLBACK and a
// process opening the database fail with Oracle's errors for space that
// ran out, naming the system's reason; nothing it did is lost or half
// written, and once the disk has room again it goes on. A third session
// reads what the two left.
#include "peer_process.h"
#include "sim_fixture.h"
#include "small_disk.h"

#include "engine/instance/rollbackroom.h"

#include <functional>
#include <optional>
#include <regex>

using namespace vnsimtest;

namespace
{

struct FullDisk {
    const char *name;
    const char *fill, *makeRoom; // commands to the peer
    const char *atStart;         // sim_txn_peer's argument for a disk full from its start
    const char *reason;          // the system's, as the error ends
    // A limit on a file's size refuses every write at or past it, in place
    // of what the file holds too: not even a rollback can write there.
    bool refusesInPlace;
};

const FullDisk kFullDisks[] = {
    {"FileSizeLimit", "fsize 1", "fsize unlimited", "1", "27: File too large", true},
    {"NoSpaceLeft", "nospace on", "nospace off", "nospace", "28: No space left on device", false},
};

// Outcomes read by a third session, and the file checked whole.
class DiskTest : public TwoProcessTest
{
protected:
    Rows readBack(const std::string &sql)
    {
        auto third = vnsim::Session::logon(inst_, "scott", "tiger");
        Rows out = query(*third, sql);
        third->end();
        return out;
    }
    bool fileWhole() { return rawRows(file_, "PRAGMA integrity_check") == Rows{{"ok"}}; }
};

class FullDiskTest : public DiskTest, public ::testing::WithParamInterface<FullDisk>
{
protected:
    void fill(Peer &peer) { ASSERT_EQ(peer.ask(GetParam().fill), "ok"); }
    void makeRoom(Peer &peer) { ASSERT_EQ(peer.ask(GetParam().makeRoom), "ok"); }
    // How the server's error stack ends: the file I/O error and the reason.
    std::string systemReason() const
    {
        return std::string(" \\| ORA-27072: File I/O error \\| Linux-x86_64 Error: ") +
               GetParam().reason + "$";
    }
    // The error of a write of the database file, or of its log.
    std::string writeError() const
    {
        return "^ORA-19502: write error on file \"" +
               std::regex_replace(file_, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
               "(-wal)?\", block number [0-9]+ \\(block size=[0-9]+\\)";
    }
};

std::string fullDiskName(const ::testing::TestParamInfo<FullDisk> &info)
{
    return info.param.name;
}

TEST_P(FullDiskTest, StatementsAndCommitSayTheSpaceRanOutWhileLogonsNeedNone)
{
    exec(*a_, "CREATE TABLE log_t (id NUMBER PRIMARY KEY, note VARCHAR2(100))");
    a_->commit();
    Peer peer(dir_, alias_);
    ASSERT_EQ(peer.ask("exec INSERT INTO acct VALUES (4, 400)"), "ok 1");
    ASSERT_EQ(peer.ask("exec UPDATE acct SET bal = 101 WHERE id = 1"), "ok 1");
    fill(peer);
    const std::string tableFull = "^ORA-01653: unable to extend table SCOTT\\.";
    const struct {
        const char *command;
        std::string answer; // a regular expression of its whole answer, up to the system's reason
    } cases[] = {
        {"error INSERT INTO log_t VALUES (1, 'x')",
         tableFull + "LOG_T by [0-9]+ in tablespace USERS"},
        {"error UPDATE acct SET bal = 0 WHERE id = 2",
         tableFull + "ACCT by [0-9]+ in tablespace USERS"},
        {"error DELETE FROM acct WHERE id = 3", tableFull + "ACCT by [0-9]+ in tablespace USERS"},
        {"error BEGIN INSERT INTO log_t VALUES (2, 'y'); END;",
         tableFull + "LOG_T by [0-9]+ in tablespace USERS"},
        {"error CREATE TABLE more_t (n NUMBER)", writeError()},
        {"end commit", writeError()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const std::string answer = peer.ask(c.command);
        EXPECT_TRUE(std::regex_search(answer, std::regex(c.answer + systemReason()))) << answer;
    }
    // A logon needs no room, in a process that has the database open or in
    // one that opens it.
    EXPECT_EQ(peer.ask("logon scott tiger"), "ok");
    EXPECT_EQ(peerStartLine(dir_, alias_, GetParam().atStart), "ready");
    // Meanwhile this process, whose writes have room, works on, and reads
    // the committed rows alone.
    EXPECT_EQ(exec(*a_, "INSERT INTO log_t VALUES (10, 'room here')"), 1u);
    a_->commit();
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct ORDER BY id"),
              (Rows{{"1", "100"}, {"2", "200"}, {"3", "300"}}));
    EXPECT_TRUE(fileWhole());
    // Room again: the peer's transaction is as it was before the disk
    // filled, and commits.
    makeRoom(peer);
    EXPECT_EQ(peer.ask("query SELECT id, bal FROM acct ORDER BY id"), "1,101;2,200;3,300;4,400;");
    EXPECT_EQ(peer.ask("end commit"), "ok");
    EXPECT_EQ(peerStartLine(dir_, alias_, "unlimited"), "ready");
    EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"),
              (Rows{{"1", "101"}, {"2", "200"}, {"3", "300"}, {"4", "400"}}));
    EXPECT_EQ(readBack("SELECT id FROM log_t ORDER BY id"), (Rows{{"10"}}));
    EXPECT_EQ(readBack("SELECT COUNT(*) FROM user_tables WHERE table_name = 'MORE_T'"),
              (Rows{{"0"}}));
    EXPECT_TRUE(fileWhole());
}

// A ROLLBACK needs no room: it writes the rows back over space the
// database and its log hold already. Only a limit on the files' size, which
// refuses even a write in place, refuses it; the transaction then keeps its
// work and its locks, and rolls back once there is room.
TEST_P(FullDiskTest, RollbackNeedsNoRoom)
{
    Peer peer(dir_, alias_);
    ASSERT_EQ(peer.ask("exec UPDATE acct SET bal = 0"), "ok 3");
    ASSERT_EQ(peer.ask("exec INSERT INTO acct VALUES (4, 400)"), "ok 1");
    fill(peer);
    const std::string answer = peer.ask("end rollback");
    if (GetParam().refusesInPlace) {
        EXPECT_TRUE(std::regex_search(answer, std::regex(writeError() + systemReason()))) << answer;
        // Its rows are still its own: this process would wait for them, so
        // it asks without waiting.
        EXPECT_EQ(errorOf(*a_, "SELECT id FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), 54);
        EXPECT_EQ(query(*a_, "SELECT SUM(bal), COUNT(*) FROM acct"), (Rows{{"600", "3"}}));
        makeRoom(peer);
        EXPECT_EQ(peer.ask("end rollback"), "ok");
    } else {
        EXPECT_EQ(answer, "ok");
    }
    EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"), (Rows{{"1", "100"}, {"2", "200"}, {"3", "300"}}));
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), (Rows{{"0"}}));
    EXPECT_EQ(errorOf(*a_, "SELECT id FROM acct FOR UPDATE NOWAIT"), 0);
    EXPECT_TRUE(fileWhole());
}

// A table copied (CREATE TABLE ... AS SELECT) and a LOB built by a block
// find no room: the copy's segment, temporary until the copy ends, could
// not extend (ORA-01652), nor could the LOB's segment (ORA-01691), each
// told by the statement that needed the room. Nothing of either stays, the
// next statement works, and once there is room the LOB is built.
TEST_P(FullDiskTest, CopiesAndLobsWithoutRoomFailThemselves)
{
    exec(*a_, "CREATE TABLE docs (id NUMBER PRIMARY KEY, body CLOB)");
    exec(*a_, "INSERT INTO docs VALUES (1, EMPTY_CLOB())");
    a_->commit();
    Peer peer(dir_, alias_);
    fill(peer);
    std::string answer = peer.ask("error CREATE TABLE copy_t AS SELECT * FROM acct");
    EXPECT_TRUE(std::regex_search(
        answer, std::regex("^ORA-01652: unable to extend temp segment by 128 in tablespace USERS" + systemReason())))
        << answer;
    EXPECT_EQ(peer.ask("query SELECT COUNT(*) FROM acct"), "3;");
    makeRoom(peer);
    // The row is the block's to change before the disk fills.
    ASSERT_EQ(peer.ask("exec UPDATE docs SET id = id WHERE id = 1"), "ok 1");
    fill(peer);
    const std::string build = "error DECLARE l CLOB; BEGIN SELECT body INTO l FROM docs WHERE id = 1 FOR UPDATE; "
                              "FOR i IN 1 .. 50 LOOP DBMS_LOB.WRITEAPPEND(l, 32000, RPAD('x', 32000, 'x')); "
                              "END LOOP; END;";
    answer = peer.ask(build);
    EXPECT_TRUE(std::regex_search(answer, std::regex("^ORA-01691: unable to extend lob segment SCOTT\\.SYS_LOB[0-9A-Z$_]+ "
                                                     "by [0-9]+ in tablespace USERS" +
                                                     systemReason())))
        << answer;
    EXPECT_EQ(peer.ask("query SELECT COUNT(*) FROM acct"), "3;");
    EXPECT_EQ(peer.ask("query SELECT DBMS_LOB.GETLENGTH(body) FROM docs"), "0;");
    makeRoom(peer);
    EXPECT_EQ(peer.ask(build), "ok");
    EXPECT_EQ(peer.ask("end commit"), "ok");
    EXPECT_EQ(readBack("SELECT DBMS_LOB.GETLENGTH(body) FROM docs"), (Rows{{"1600000"}}));
    EXPECT_EQ(readBack("SELECT COUNT(*) FROM user_tables WHERE table_name = 'COPY_T'"), (Rows{{"0"}}));
    EXPECT_TRUE(fileWhole());
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDiskTest, ::testing::ValuesIn(kFullDisks), fullDiskName);

// A small disk of the test's own: the database's (SmallDiskTest) or the
// temporary folder's (TemporaryFolderTest).
class OnSmallDisk : public DiskTest
{
protected:
    OnSmallDisk(long bytes, bool database) : disk_(bytes), database_(database) {}
    void SetUp() override
    {
        SKIP_WITHOUT(disk_);
        DiskTest::SetUp();
    }
    void TearDown() override
    {
        if (!disk_.path().empty())
            DiskTest::TearDown();
    }
    std::string folder() const override { return database_ ? disk_.path() + "/sim" : DiskTest::folder(); }
    SmallDisk disk_;
    bool database_;
};
class SmallDiskTest : public OnSmallDisk
{
protected:
    SmallDiskTest() : OnSmallDisk(64 << 20, true) {}
};
class TemporaryFolderTest : public OnSmallDisk
{
protected:
    TemporaryFolderTest() : OnSmallDisk(32 << 20, false) {}
};

// The work of a transaction a disk fills under, and the rows as committed:
// a table of 100,000 rows, of which the transaction updates all, inserts
// 3,000 more and, after a savepoint, deletes 1,000.
void createBig(vnsim::Session &s)
{
    exec(s, "CREATE TABLE big (id NUMBER PRIMARY KEY, n NUMBER, pad VARCHAR2(40))");
    EXPECT_EQ(exec(s, "INSERT INTO big SELECT LEVEL, 0, RPAD('x', 40, 'x') FROM dual CONNECT BY LEVEL <= 100000"),
              100000u);
    s.commit();
}
void doBigWork(Peer &peer)
{
    ASSERT_EQ(peer.ask("exec UPDATE big SET n = n + 1"), "ok 100000");
    ASSERT_EQ(peer.ask("exec INSERT INTO big SELECT 100000 + LEVEL, 5, 'new' FROM dual CONNECT BY LEVEL <= 3000"),
              "ok 3000");
    ASSERT_EQ(peer.ask("exec SAVEPOINT s"), "ok 0");
    ASSERT_EQ(peer.ask("exec DELETE FROM big WHERE id <= 1000"), "ok 1000");
}
const Rows kBigCommitted{{"100000", "0"}};
const char *const kBigSums = "SELECT COUNT(*), SUM(n) FROM big";

// ROLLBACK TO SAVEPOINT and ROLLBACK of much work, the disk filled after
// it, as another process reads them; nothing of the work stays, no record
// either, and the rows are free.
void rollBackBigWork(Peer &peer, const std::function<void()> &fill)
{
    doBigWork(peer);
    fill();
    EXPECT_EQ(peer.ask("error ROLLBACK TO SAVEPOINT s"), "ok");
    EXPECT_EQ(peer.ask(std::string("query ") + kBigSums), "103000,115000;");
    EXPECT_EQ(peer.ask("end rollback"), "ok");
    EXPECT_EQ(peer.ask(std::string("query ") + kBigSums), "100000,0;");
}

TEST_F(DiskTest, RollbackOfMuchWorkNeedsNoRoom)
{
    createBig(*a_);
    Peer peer(dir_, alias_);
    rollBackBigWork(peer, [&] { ASSERT_EQ(peer.ask("nospace on"), "ok"); });
    EXPECT_EQ(readBack(kBigSums), kBigCommitted);
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), (Rows{{"0"}}));
    EXPECT_EQ(errorOf(*a_, "SELECT id FROM big WHERE id = 1 FOR UPDATE NOWAIT"), 0);
    EXPECT_EQ(integrityOfCopy(), "ok");
}

TEST_F(SmallDiskTest, RollbackOfMuchWorkNeedsNoRoom)
{
    createBig(*a_);
    Peer peer(dir_, alias_);
    rollBackBigWork(peer, [&] { disk_.fill(); });
    EXPECT_EQ(readBack(kBigSums), kBigCommitted);
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), (Rows{{"0"}}));
    EXPECT_EQ(integrityOfCopy(), "ok");
}

// ROLLBACK of much work with the disk filled to its last byte after it, by
// the process that did the work: alone on the database, and while another
// process keeps a query open, so that the log cannot take its space again
// and the rollback writes past the log's end, into the room its process
// kept on the disk as the work was done. Nothing is lost, the open query
// reads on, and the next statement works.
TEST_F(SmallDiskTest, RollbackOnAFullDiskNeedsNoRoomBesideAnOpenQueryToo)
{
    createBig(*a_);
    a_.reset();
    inst_.reset();
    vnsim::Instance::closeAll();
    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "another process reading" : "alone");
        {
            std::optional<Peer> reader;
            if (reading)
                reader.emplace(dir_, alias_);
            Peer peer(dir_, alias_);
            ASSERT_EQ(peer.ask("exec UPDATE big SET n = n + 1"), "ok 100000");
            if (reader)
                ASSERT_EQ(reader->ask("open SELECT id, n FROM big ORDER BY id"), "1,0");
            ASSERT_EQ(peer.ask("exec INSERT INTO big SELECT 100000 + LEVEL, 5, 'new' FROM dual CONNECT BY LEVEL "
                               "<= 3000"),
                      "ok 3000");
            ASSERT_EQ(peer.ask("exec DELETE FROM big WHERE id <= 1000"), "ok 1000");
            disk_.fill();
            EXPECT_EQ(peer.ask("end rollback"), "ok");
            EXPECT_EQ(peer.ask(std::string("query ") + kBigSums), "100000,0;");
            if (reader)
                EXPECT_EQ(reader->ask("fetch"), "2,0");
            EXPECT_EQ(peer.ask("exec UPDATE big SET n = 1 WHERE id = 1"), "ok 1");
            EXPECT_EQ(peer.ask("rollback"), "ok");
        }
        disk_.makeRoom();
        EXPECT_EQ(Peer(dir_, alias_).ask(std::string("query ") + kBigSums), "100000,0;");
        EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), (Rows{{"0"}}));
    }
    EXPECT_EQ(integrityOfCopy(), "ok");
}

// A write whose rollback the disk has no room for fails before it commits,
// short of undo space as Oracle's write is when its undo cannot extend, and
// leaves nothing; once there is room it goes.
TEST_F(SmallDiskTest, AWriteWithoutRoomForItsRollbackFailsShortOfUndo)
{
    createBig(*a_);
    a_.reset();
    inst_.reset();
    vnsim::Instance::closeAll();
    Peer peer(dir_, alias_);
    // A larger write committed first: the log keeps room for the pages of
    // the next, which the disk has then, but not for the next's rollback.
    ASSERT_EQ(peer.ask("exec UPDATE big SET n = n + 1"), "ok 100000");
    ASSERT_EQ(peer.ask("commit"), "ok");
    const std::string work = "UPDATE big SET n = n + 1 WHERE id <= 20000";
    disk_.fill();
    EXPECT_EQ(peer.ask("error " + work), "ORA-30036: unable to extend segment by 8 in undo tablespace 'UNDOTBS1'");
    EXPECT_EQ(peer.ask(std::string("query ") + kBigSums), "100000,100000;");
    disk_.makeRoom();
    EXPECT_EQ(peer.ask("exec " + work), "ok 20000");
    EXPECT_EQ(peer.ask("end rollback"), "ok");
    EXPECT_EQ(peer.ask(std::string("query ") + kBigSums), "100000,100000;");
}

// The room a process keeps for its rollbacks: taken a step at a time, none
// taken past what the disk has, all of it given back at once.
TEST_F(SmallDiskTest, RollbackRoomIsTakenAsTheDiskAllowsAndGivenBackWhole)
{
    vnsim::RollbackRoom room;
    room.open(disk_.path() + "/room", 4096);
    const long before = disk_.freeBytes();
    EXPECT_TRUE(room.take(room.bytesFor(100)));
    EXPECT_EQ(room.held(), 1 << 20);
    EXPECT_LE(disk_.freeBytes(), before - (1 << 20));
    disk_.fill();
    EXPECT_FALSE(room.take(2 << 20));
    EXPECT_EQ(room.held(), 1 << 20);
    EXPECT_TRUE(room.release());
    EXPECT_EQ(room.held(), 0);
    EXPECT_GE(disk_.freeBytes(), 1 << 20);
    EXPECT_FALSE(room.release());
    disk_.makeRoom();
    EXPECT_TRUE(room.take(3 << 20));
    room.giveBack(room.bytesFor(100) + (3 << 20));
    EXPECT_EQ(room.held(), 1 << 20);
}

// The work of a process killed on a full disk goes back without room:
// taken back by a process that meets its rows, or by the recovery of the
// next process to open the database alone.
TEST_F(DiskTest, AKilledProcessesWorkGoesBackWithoutRoom)
{
    createBig(*a_);
    {
        Peer dying(dir_, alias_);
        doBigWork(dying);
        dying.kill9();
    }
    // A process on a full disk meets a row the dead one held: the dead
    // one's work goes back first (what the statement then writes of its
    // own may find no room).
    {
        Peer taker(dir_, alias_, "scott", "tiger", "nospace");
        const std::string answer = taker.ask("error UPDATE big SET n = n WHERE id = 5");
        EXPECT_TRUE(answer == "ok" || answer.rfind("ORA-01653: ", 0) == 0) << answer;
        EXPECT_EQ(taker.ask(std::string("query ") + kBigSums), "100000,0;");
    }
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), (Rows{{"0"}}));
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$txnslot\""), (Rows{{"0"}}));
    EXPECT_EQ(readBack(kBigSums), kBigCommitted);
    // Killed again, and the database left alone: the next process to open
    // it, on a full disk, recovers.
    {
        Peer dying(dir_, alias_);
        doBigWork(dying);
        a_.reset();
        inst_.reset();
        vnsim::Instance::closeAll();
        dying.kill9();
    }
    EXPECT_EQ(peerStartLine(dir_, alias_, "nospace"), "ready");
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), (Rows{{"0"}}));
    inst_ = vnsim::Instance::open(alias_);
    EXPECT_EQ(readBack(kBigSums), kBigCommitted);
    EXPECT_EQ(integrityOfCopy(), "ok");
}

// A block that builds a LOB past what the disk has free fails itself, its
// LOB segment unable to extend, rather than answer success and leave a
// later statement to fail; with room the LOB is built and kept.
TEST_F(SmallDiskTest, ALobBuiltPastTheFreeSpaceFailsItsBlock)
{
    exec(*a_, "CREATE TABLE docs (id NUMBER PRIMARY KEY, body CLOB)");
    exec(*a_, "INSERT INTO docs VALUES (1, EMPTY_CLOB())");
    a_->commit();
    Peer peer(dir_, alias_);
    ASSERT_EQ(peer.ask("exec UPDATE docs SET id = id WHERE id = 1"), "ok 1");
    disk_.fill(8 << 20);
    const std::string build = "error DECLARE l CLOB; BEGIN SELECT body INTO l FROM docs WHERE id = 1 FOR UPDATE; "
                              "FOR i IN 1 .. 300 LOOP DBMS_LOB.WRITEAPPEND(l, 32000, RPAD('x', 32000, 'x')); "
                              "END LOOP; END;";
    const std::string answer = peer.ask(build);
    EXPECT_TRUE(std::regex_search(answer, std::regex("^ORA-01691: unable to extend lob segment SCOTT\\.SYS_LOB[0-9A-Z$_]+ "
                                                     "by [0-9]+ in tablespace USERS \\| ORA-27072: File I/O error \\| "
                                                     "Linux-x86_64 Error: 28: No space left on device$")))
        << answer;
    EXPECT_EQ(peer.ask("query SELECT COUNT(*) FROM acct"), "3;");
    EXPECT_EQ(peer.ask("query SELECT DBMS_LOB.GETLENGTH(body) FROM docs"), "0;");
    disk_.makeRoom();
    EXPECT_EQ(peer.ask(build), "ok");
    EXPECT_EQ(peer.ask("end commit"), "ok");
    EXPECT_EQ(readBack("SELECT DBMS_LOB.GETLENGTH(body) FROM docs"), (Rows{{"9600000"}}));
    EXPECT_EQ(integrityOfCopy(), "ok");
}

// A table copied (CREATE TABLE ... AS SELECT) from one several times larger
// than the room left: the copy's segment, temporary until the copy ends,
// could not extend in the tablespace it was to lie in, as every statement
// short of room says; nothing of the copy stays, the session goes on, and
// with room the copy is made.
TEST_F(SmallDiskTest, ACopyLargerThanTheRoomLeftSaysItsSegmentCouldNotExtend)
{
    exec(*a_, "CREATE TABLE b (id NUMBER PRIMARY KEY, pad VARCHAR2(200))");
    EXPECT_EQ(exec(*a_, "INSERT INTO b SELECT LEVEL, RPAD('x', 200, 'x') FROM dual CONNECT BY LEVEL <= 60000"),
              60000u);
    a_->commit();
    disk_.fill(4 << 20);
    std::string message;
    EXPECT_EQ(errorOf(*a_, "CREATE TABLE c2 AS SELECT * FROM b", &message), 1652);
    EXPECT_TRUE(std::regex_search(message, std::regex("^ORA-01652: unable to extend temp segment by 128 in "
                                                      "tablespace USERS\nORA-27072: File I/O error\n"
                                                      "Linux-x86_64 Error: 28: No space left on device$")))
        << message;
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM user_tables WHERE table_name = 'C2'"), (Rows{{"0"}}));
    EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1"), 1u);
    a_->commit();
    disk_.makeRoom();
    exec(*a_, "CREATE TABLE c2 AS SELECT * FROM b");
    EXPECT_EQ(readBack("SELECT COUNT(*) FROM c2"), (Rows{{"60000"}}));
    EXPECT_EQ(integrityOfCopy(), "ok");
}

// The temporary folder (TMPDIR) on a small disk of its own, full, while the
// database's disk has room: what a large statement keeps there (its
// records past the first thousands, a sort too large for memory) finds no
// room, and the error says that temporary space ran out, not that the
// database's file could not be written. The transaction keeps its earlier
// work, and goes on once the folder has room.
TEST_F(TemporaryFolderTest, LargeStatementsOnAFullTemporaryFolderNeedTemporarySpace)
{
    SmallDisk &temp = disk_;
    exec(*a_, "CREATE TABLE big (id NUMBER, n NUMBER, pad VARCHAR2(400))");
    EXPECT_EQ(exec(*a_, "INSERT INTO big SELECT LEVEL, 0, RPAD(TO_CHAR(MOD(LEVEL * 7919, 30000)), 400, 'x') "
                        "FROM dual CONNECT BY LEVEL <= 30000"),
              30000u);
    a_->commit();
    const char *was = std::getenv("TMPDIR");
    const std::string before = was ? was : "";
    setenv("TMPDIR", temp.path().c_str(), 1);
    Peer peer(dir_, alias_);
    was ? setenv("TMPDIR", before.c_str(), 1) : unsetenv("TMPDIR");
    ASSERT_EQ(peer.ask("exec UPDATE acct SET bal = bal + 1 WHERE id = 1"), "ok 1");
    temp.fill();
    const std::string noTemp = "ORA-01652: unable to extend temp segment by 128 in tablespace TEMP";
    EXPECT_EQ(peer.ask("error UPDATE big SET n = n + 1"), noTemp);
    EXPECT_EQ(peer.ask("error SELECT pad FROM big ORDER BY pad DESC"), noTemp);
    EXPECT_EQ(readBack("SELECT SUM(n) FROM big"), (Rows{{"0"}}));
    temp.makeRoom();
    EXPECT_EQ(peer.ask("exec UPDATE big SET n = n + 1"), "ok 30000");
    EXPECT_EQ(peer.ask("error SELECT pad FROM big ORDER BY pad DESC"), "ok");
    EXPECT_EQ(peer.ask("end commit"), "ok");
    EXPECT_EQ(readBack("SELECT SUM(n) FROM big"), (Rows{{"30000"}}));
    EXPECT_EQ(readBack("SELECT bal FROM acct WHERE id = 1"), (Rows{{"101"}}));
    EXPECT_TRUE(fileWhole());
}

// A statement's records past the first thousands wait in a file of the
// temporary folder TMPDIR names, as SQLite's own temporary files do: one
// that cannot be made there fails the statement alone, saying why, whether
// its records fill the file as the statement runs (a DELETE's whole rows)
// or only when it ends (an UPDATE's packed columns), and the transaction
// goes on.
TEST_F(DiskTest, AStatementsRecordsWaitInTheTemporaryFolder)
{
    exec(*a_, "CREATE TABLE big (id NUMBER, n NUMBER, pad VARCHAR2(100))");
    EXPECT_EQ(exec(*a_, "INSERT INTO big SELECT LEVEL, 0, RPAD('x', 100, 'x') FROM dual CONNECT BY LEVEL <= 20000"),
              20000u);
    a_->commit();
    const char *was = std::getenv("TMPDIR");
    const std::string before = was ? was : "";
    setenv("TMPDIR", (dir_ + "/no-such-folder").c_str(), 1);
    EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1"), 1u);
    for (const char *statement : {"UPDATE big SET n = n + 1", "DELETE FROM big"}) {
        SCOPED_TRACE(statement);
        std::string message;
        EXPECT_EQ(errorOf(*a_, statement, &message), 1114);
        EXPECT_EQ(message, "ORA-01114: IO error writing block to file 201 (block # 1)\n"
                           "ORA-27041: unable to open file\n"
                           "Linux-x86_64 Error: 2: No such file or directory");
        EXPECT_EQ(query(*a_, "SELECT COUNT(*), SUM(n) FROM big"), (Rows{{"20000", "0"}}));
    }
    setenv("TMPDIR", dir_.c_str(), 1);
    EXPECT_EQ(exec(*a_, "UPDATE big SET n = n + 1"), 20000u);
    EXPECT_EQ(exec(*a_, "DELETE FROM big WHERE id > 15000"), 5000u);
    was ? setenv("TMPDIR", before.c_str(), 1) : unsetenv("TMPDIR");
    a_->commit();
    EXPECT_EQ(readBack("SELECT COUNT(*), SUM(n) FROM big"), (Rows{{"15000", "15000"}}));
    EXPECT_EQ(readBack("SELECT bal FROM acct WHERE id = 1"), (Rows{{"101"}}));
    EXPECT_TRUE(fileWhole());
}

} // namespace
