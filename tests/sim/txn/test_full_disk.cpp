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

#include <regex>

using namespace vnsimtest;

namespace
{

struct FullDisk {
    const char *name;
    const char *fill, *makeRoom; // commands to the peer
    const char *atStart;         // sim_txn_peer's argument for a disk full from its start
    const char *reason;          // the system's, as the error ends
};

const FullDisk kFullDisks[] = {
    {"FileSizeLimit", "fsize 1", "fsize unlimited", "1", "27: File too large"},
    {"NoSpaceLeft", "nospace on", "nospace off", "nospace", "28: No space left on device"},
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

TEST_P(FullDiskTest, StatementsCommitRollbackAndOpeningSayTheSpaceRanOut)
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
        {"end rollback", writeError()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const std::string answer = peer.ask(c.command);
        EXPECT_TRUE(std::regex_search(answer, std::regex(c.answer + systemReason()))) << answer;
    }
    // A session of a process that has the database open needs no room; a
    // process that opens the database does.
    EXPECT_EQ(peer.ask("logon scott tiger"), "ok");
    const std::string opening = peerStartLine(dir_, alias_, GetParam().atStart);
    EXPECT_TRUE(std::regex_search(opening, std::regex(writeError() + systemReason()))) << opening;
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

// A ROLLBACK the full disk refused takes the work back once there is room.
TEST_P(FullDiskTest, RollbackRefusedForSpaceRollsBackOnceThereIsRoom)
{
    Peer peer(dir_, alias_);
    ASSERT_EQ(peer.ask("exec UPDATE acct SET bal = 0"), "ok 3");
    ASSERT_EQ(peer.ask("exec INSERT INTO acct VALUES (4, 400)"), "ok 1");
    fill(peer);
    const std::string refused = peer.ask("end rollback");
    EXPECT_TRUE(std::regex_search(refused, std::regex(writeError() + systemReason()))) << refused;
    // Its rows are still its own: this process would wait for them, so it
    // asks without waiting.
    EXPECT_EQ(errorOf(*a_, "SELECT id FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), 54);
    EXPECT_EQ(query(*a_, "SELECT SUM(bal), COUNT(*) FROM acct"), (Rows{{"600", "3"}}));
    makeRoom(peer);
    EXPECT_EQ(peer.ask("end rollback"), "ok");
    EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"),
              (Rows{{"1", "100"}, {"2", "200"}, {"3", "300"}}));
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), (Rows{{"0"}}));
    EXPECT_TRUE(fileWhole());
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDiskTest, ::testing::ValuesIn(kFullDisks), fullDiskName);

// The temporary folder (TMPDIR) on a small disk of its own, full, while the
// database's disk has room: what a large statement keeps there (its
// records past the first thousands, a sort too large for memory) finds no
// room, and the error says that temporary space ran out, not that the
// database's file could not be written. The transaction keeps its earlier
// work, and goes on once the folder has room.
TEST_F(DiskTest, LargeStatementsOnAFullTemporaryFolderNeedTemporarySpace)
{
    SmallDisk temp(32 << 20);
    SKIP_WITHOUT(temp);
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
