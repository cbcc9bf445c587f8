// The files a database keeps beside its own (its log, the log's index, its
// sequences) when the database file is removed or emptied under them: a
// new database is never laid over an earlier one's log, and none is made
// while another process still works on the old one. Every outcome is read
// by another process, and the file is checked whole on a copy.
#include "peer_process.h"
#include "sim_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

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
    // PRAGMA integrity_check of a copy of the file and its log.
    std::string checkedCopy()
    {
        const std::string copy = file_ + ".copy";
        fs::copy_file(file_, copy, fs::copy_options::overwrite_existing);
        std::error_code ec;
        fs::remove(copy + "-wal", ec);
        if (fs::exists(file_ + "-wal"))
            fs::copy_file(file_ + "-wal", copy + "-wal", fs::copy_options::overwrite_existing);
        sqlite3 *db = nullptr;
        sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        std::string out;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out += reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        else
            out = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        sqlite3_close(db);
        for (const char *suffix : {"", "-wal", "-shm"})
            fs::remove(copy + suffix, ec);
        return out;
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
    EXPECT_EQ(checkedCopy(), "ok");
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

} // namespace
