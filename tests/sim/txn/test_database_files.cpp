// The files of a database under faults. What it keeps beside its own (its
// log, the log's index, its sequences) when the database file is removed or
// emptied under them: a new database is never laid over an earlier one's
// log, and none is made while another process still works on the old one.
// Files that cannot be written or are damaged: each told as what it is,
// naming the file, and left as they are. Every outcome is read by another
// process, and the file is checked whole on a copy.
#include "peer_process.h"
#include "sim_fixture.h"
#include "small_disk.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>

using namespace vnsimtest;
namespace fs = std::filesystem;

namespace
{

// The database file gone (removed) or present with nothing in it.
struct Loss {
    const char *name;
    bool removed;
};
const Loss kLosses[] = {{"Removed", true}, {"Emptied", false}};

class DatabaseFilesTest : public TwoProcessTest, public ::testing::WithParamInterface<Loss>
{
protected:
    void TearDown() override
    {
        TwoProcessTest::TearDown();
        std::error_code ec;
        for (const auto &f : fs::directory_iterator(dir_, ec))
            if (f.path().filename().string().rfind(alias_ + ".", 0) == 0)
                fs::remove(f.path(), ec);
        fs::remove_all(dir_ + "/admin/" + alias_, ec);
    }
    void closeHere()
    {
        a_.reset();
        inst_.reset();
        vnsim::Instance::closeAll();
    }
    void loseFile()
    {
        if (GetParam().removed)
            fs::remove(file_);
        else
            fs::resize_file(file_, 0);
    }
    // The files set aside beside the database ("<file><suffix>.<time>.old").
    std::vector<std::string> setAside()
    {
        std::vector<std::string> out;
        for (const auto &f : fs::directory_iterator(dir_)) {
            const std::string name = f.path().string();
            if (name.rfind(file_, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".old")
                out.push_back(name.substr(file_.size(), name.find('.', file_.size() + 1) - file_.size()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string alertLog()
    {
        std::string text;
        std::error_code ec;
        for (const auto &f : fs::recursive_directory_iterator(dir_ + "/admin/" + alias_, ec))
            if (f.path().filename().string().rfind("alert_", 0) == 0) {
                std::ifstream in(f.path());
                text.append(std::istreambuf_iterator<char>(in), {});
            }
        return text;
    }
};

std::string lossName(const ::testing::TestParamInfo<Loss> &info)
{
    return info.param.name;
}

// A process commits 2,000 rows and is killed, leaving its log; the file is
// then lost. The next creation sets the log, its index and the sequences
// aside and says so in the alert log; the new database is whole.
TEST_P(DatabaseFilesTest, ANewDatabaseIsNeverLaidOverAnEarlierOnesLog)
{
    exec(*a_, "CREATE SEQUENCE s START WITH 500");
    closeHere();
    {
        auto peer = std::make_unique<Peer>(dir_, alias_);
        ASSERT_EQ(peer->ask("exec CREATE TABLE big (id NUMBER, pad VARCHAR2(300))"), "ok 0");
        ASSERT_EQ(peer->ask("exec INSERT INTO big SELECT LEVEL, RPAD('x', 300, 'x') FROM dual CONNECT BY LEVEL <= 2000"),
                  "ok 2000");
        ASSERT_EQ(peer->ask("commit"), "ok");
        peer->kill9();
    }
    ASSERT_GT(fs::file_size(file_ + "-wal"), 0u);
    loseFile();

    inst_ = vnsim::Instance::create(alias_, "10.2.0.4");
    inst_->exec("SYS", "CREATE USER scott IDENTIFIED BY tiger");
    inst_->exec("SYS", "GRANT CONNECT, RESOURCE TO scott");
    a_ = vnsim::Session::logon(inst_, "scott", "tiger");
    exec(*a_, "CREATE TABLE fresh (id NUMBER, pad VARCHAR2(300))");
    EXPECT_EQ(exec(*a_, "INSERT INTO fresh SELECT LEVEL, RPAD('y', 300, 'y') FROM dual CONNECT BY LEVEL <= 500"),
              500u);
    a_->commit();
    exec(*a_, "CREATE SEQUENCE s");

    EXPECT_EQ(setAside(), (std::vector<std::string>{"-shm", "-wal", ".seq"}));
    const std::string alert = alertLog();
    EXPECT_NE(alert.find(file_ + "-wal -> " + file_ + "-wal."), std::string::npos) << alert;
    Peer reader(dir_, alias_);
    EXPECT_EQ(reader.ask("query SELECT COUNT(*), SUM(id) FROM fresh"), "500,125250;");
    EXPECT_EQ(reader.ask("query SELECT s.NEXTVAL FROM dual"), "1;");
    EXPECT_EQ(reader.ask("error SELECT COUNT(*) FROM big"), "ORA-00942: table or view does not exist");
    EXPECT_EQ(integrityOfCopy(), "ok");
}

// While another process still has the lost database open, no database is
// made under its log: the logon says which file is lost. The other process
// works on where the file was only removed; where it was emptied, its work
// is gone, and it says which file no longer holds the database.
TEST_P(DatabaseFilesTest, NoDatabaseIsMadeWhileAnotherProcessWorksOnTheLostOne)
{
    closeHere();
    Peer peer(dir_, alias_);
    ASSERT_EQ(peer.ask("exec INSERT INTO acct VALUES (4, 400)"), "ok 1");
    loseFile();

    try {
        vnsim::Instance::create(alias_, "10.2.0.4");
        ADD_FAILURE() << "a database was made";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 1157);
        const std::string lines = "ORA-01157: cannot identify/lock data file 1 - see DBWR trace file\n"
                                  "ORA-01110: data file 1: '" + file_ + "'\n";
        EXPECT_EQ(e.message.substr(0, lines.size()), lines);
    }
    EXPECT_EQ(fs::exists(file_), !GetParam().removed);
    EXPECT_TRUE(setAside().empty());
    if (GetParam().removed) {
        EXPECT_EQ(peer.ask("end commit"), "ok");
        EXPECT_EQ(peer.ask("query SELECT SUM(bal) FROM acct"), "1000;");
    } else {
        const std::string answer = peer.ask("end commit");
        EXPECT_EQ(answer.rfind("ORA-01578: ORACLE data block corrupted (file # 1, block # ", 0), 0u) << answer;
        EXPECT_NE(answer.find(" | ORA-01110: data file 1: '" + file_ + "'"), std::string::npos) << answer;
    }
}

INSTANTIATE_TEST_SUITE_P(Losses, DatabaseFilesTest, ::testing::ValuesIn(kLosses), lossName);

std::string fileBytes(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string escaped(const std::string &text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The database's files made read-only, or the file system it lies on
// mounted read-only (a small disk of the test's own).
struct ReadOnly {
    const char *name;
    bool mount;
};
const ReadOnly kReadOnly[] = {{"Files", false}, {"Mount", true}};

class ReadOnlyTest : public TwoProcessTest, public ::testing::WithParamInterface<ReadOnly>
{
protected:
    ReadOnlyTest()
    {
        if (GetParam().mount)
            disk_.emplace(32 << 20);
    }
    void SetUp() override
    {
        if (disk_)
            SKIP_WITHOUT(*disk_);
        TwoProcessTest::SetUp();
    }
    void TearDown() override
    {
        if (!disk_ || !disk_->path().empty())
            TwoProcessTest::TearDown();
    }
    std::string folder() const override { return disk_ ? disk_->path() + "/sim" : TwoProcessTest::folder(); }
    void readOnly(bool on)
    {
        if (disk_) {
            ASSERT_TRUE(disk_->readOnly(on));
            return;
        }
        for (const char *suffix : {"", ".seq"})
            std::filesystem::permissions(file_ + suffix,
                                         on ? std::filesystem::perms::owner_read
                                            : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    std::optional<SmallDisk> disk_;
};

std::string readOnlyName(const ::testing::TestParamInfo<ReadOnly> &info)
{
    return info.param.name;
}

// A process that opens a database it cannot write is refused, the error
// naming the file and the system's reason; the file is left as it was,
// and opens once it may be written again.
TEST_P(ReadOnlyTest, ALogonOnFilesThatCannotBeWrittenNamesTheFile)
{
    a_.reset();
    inst_.reset();
    vnsim::Instance::closeAll();
    const std::string before = fileBytes(file_);
    readOnly(true);
    const std::string opening = peerStartLine(dir_, alias_, "plainuser");
    EXPECT_TRUE(std::regex_match(opening, std::regex("ORA-01157: cannot identify/lock data file 1 - see DBWR trace "
                                                     "file \\| ORA-01110: data file 1: '" +
                                                     escaped(file_) +
                                                     "' \\| ORA-27041: unable to open file \\| Linux-x86_64 Error: " +
                                                     (GetParam().mount ? "30: Read-only file system"
                                                                       : "13: Permission denied"))))
        << opening;
    readOnly(false);
    EXPECT_EQ(fileBytes(file_), before);
    Peer reader(dir_, alias_);
    EXPECT_EQ(reader.ask("query SELECT SUM(bal) FROM acct"), "600;");
}

INSTANTIATE_TEST_SUITE_P(ReadOnly, ReadOnlyTest, ::testing::ValuesIn(kReadOnly), readOnlyName);

// A page of a table that is not one answers the query that reads it with
// the block and the file it lies in; other tables read on, and the page
// stays as it was.
TEST_F(TwoProcessTest, AQueryOverADamagedPageNamesTheBlockAndTheFile)
{
    exec(*a_, "CREATE TABLE t (id NUMBER, pad VARCHAR2(200))");
    exec(*a_, "INSERT INTO t SELECT LEVEL, RPAD('x', 200, 'x') FROM dual CONNECT BY LEVEL <= 200");
    a_->commit();
    a_.reset();
    inst_.reset();
    vnsim::Instance::closeAll();
    const long root = std::stol(rawRows(file_, "SELECT rootpage FROM sqlite_master WHERE name = 'SCOTT.T'")[0][0]);
    const long page = std::stol(rawRows(file_, "PRAGMA page_size")[0][0]);
    {
        std::fstream f(file_, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp((root - 1) * page);
        f.write(std::string(64, '\xff').data(), 64);
    }
    const std::string damaged = fileBytes(file_).substr(size_t((root - 1) * page), size_t(page));
    Peer peer(dir_, alias_);
    EXPECT_EQ(peer.ask("error SELECT MAX(pad) FROM t"), "ORA-01578: ORACLE data block corrupted (file # 1, block # " +
                                                            std::to_string(root) + ") | ORA-01110: data file 1: '" +
                                                            file_ + "'");
    EXPECT_EQ(peer.ask("query SELECT SUM(bal) FROM acct"), "600;");
    EXPECT_EQ(fileBytes(file_).substr(size_t((root - 1) * page), size_t(page)), damaged);
}

// A sequences' file that is not one is refused at the start as a damaged
// header is, named, and left as it is.
TEST_F(TwoProcessTest, ADamagedSequencesFileIsNamed)
{
    exec(*a_, "CREATE SEQUENCE s");
    EXPECT_EQ(query(*a_, "SELECT s.NEXTVAL FROM dual"), (Rows{{"1"}}));
    a_.reset();
    inst_.reset();
    vnsim::Instance::closeAll();
    {
        std::fstream f(file_ + ".seq", std::ios::in | std::ios::out | std::ios::binary);
        f.write("not sequences at", 16);
    }
    const std::string before = fileBytes(file_ + ".seq");
    EXPECT_EQ(peerStartLine(dir_, alias_, "unlimited"),
              "ORA-01122: database file 2 failed verification check | ORA-01110: data file 2: '" + file_ +
                  ".seq' | ORA-01210: data file header is media corrupt");
    EXPECT_EQ(fileBytes(file_ + ".seq"), before);
}

} // namespace
