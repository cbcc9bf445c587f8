#pragma once
// A second (or third) process on a test's database: sim_txn_peer, a session
// of its own driven through a pipe, one command line in and one answer line
// out (the commands are listed in peer/sim_txn_peer.cpp).
#include "peer_pipe.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vnsimtest {

class Peer : public PeerPipe {
public:
    // `disk`: as peerStartLine's (empty: no limit).
    Peer(const std::string &dir, const std::string &alias, const std::string &user = "scott",
         const std::string &password = "tiger", const std::string &disk = "")
        : PeerPipe(SIM_PEER_EXE, disk.empty() ? std::vector<std::string>{dir, alias, user, password}
                                              : std::vector<std::string>{dir, alias, user, password, disk})
    {
        EXPECT_EQ(answer(), "ready");
    }
};

// How a new sim_txn_peer starts on a full disk (`disk`: the bytes no file
// of it may grow past, or "nospace"): "ready", or its logon's error, the
// whole text.
inline std::string peerStartLine(const std::string &dir, const std::string &alias, const std::string &disk)
{
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // No commands: it ends once it has answered.
        const int none = ::open("/dev/null", O_RDONLY);
        dup2(none, 0);
        execl(SIM_PEER_EXE, SIM_PEER_EXE, dir.c_str(), alias.c_str(), "scott", "tiger", disk.c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    FILE *from = fdopen(out[0], "r");
    char buf[4096] = {};
    std::string line = std::fgets(buf, sizeof buf, from) ? buf : "<closed>";
    fclose(from);
    waitpid(pid, nullptr, 0);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

// A database file of its own with SCOTT's table ACCT (ids 1 to 3, balances
// 100 to 300) and a session of SCOTT in this process.
class TwoProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = folder();
        std::filesystem::create_directories(dir_);
        setenv("VARNOLT_SIM_DIR", dir_.c_str(), 1);
        static int counter = 0;
        alias_ = "p" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        file_ = dir_ + "/" + alias_ + ".db";
        removeFiles();
        inst_ = vnsim::Instance::create(alias_, "10.2.0.4");
        inst_->exec("SYS", "CREATE USER scott IDENTIFIED BY tiger");
        inst_->exec("SYS", "GRANT CONNECT, RESOURCE TO scott");
        a_ = vnsim::Session::logon(inst_, "scott", "tiger");
        exec(*a_, "CREATE TABLE acct (id NUMBER PRIMARY KEY, bal NUMBER)");
        for (int i = 1; i <= 3; ++i)
            exec(*a_, "INSERT INTO acct VALUES (" + std::to_string(i) + ", " + std::to_string(i * 100) + ")");
        a_->commit();
    }
    void TearDown() override
    {
        a_.reset();
        inst_.reset();
        vnsim::Instance::closeAll();
        removeFiles();
    }
    // Where the database lies.
    virtual std::string folder() const { return std::string(TEST_BINARY_DIR) + "/simdata2"; }
    // The peer killed while this process has the file closed (the other
    // sessions given end first), then the file opened again, which puts
    // back what the peer left, and a_ logged on anew.
    template <class... Sessions> void reopenAfterKilling(std::unique_ptr<Peer> &peer, Sessions &...others)
    {
        (others.reset(), ...);
        a_.reset();
        inst_.reset();
        vnsim::Instance::closeAll();
        peer->kill9();
        peer.reset();
        inst_ = vnsim::Instance::open(alias_);
        a_ = vnsim::Session::logon(inst_, "scott", "tiger");
    }
    // A session of scott's in a serializable transaction of its own.
    std::unique_ptr<vnsim::Session> serializableSession()
    {
        auto s = vnsim::Session::logon(inst_, "scott", "tiger");
        exec(*s, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
        return s;
    }
    void removeFiles()
    {
        for (const char *suffix : {"", "-wal", "-shm", ".seq", ".lck"})
            std::filesystem::remove(file_ + suffix);
    }
    // PRAGMA integrity_check of a copy of the file and its log, made beside
    // the test's program: "ok" for a whole database.
    std::string integrityOfCopy()
    {
        const std::string copy = std::string(TEST_BINARY_DIR) + "/" + alias_ + ".copy";
        std::error_code ec;
        for (const char *suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(copy + suffix, ec);
        std::filesystem::copy_file(file_, copy, ec);
        if (std::filesystem::exists(file_ + "-wal"))
            std::filesystem::copy_file(file_ + "-wal", copy + "-wal", ec);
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
            std::filesystem::remove(copy + suffix, ec);
        return out;
    }
    // Until the file says that some transaction waits (the peer's).
    bool awaitWaiter()
    {
        for (int i = 0; i < 2000; ++i) {
            if (rawRows(file_, "SELECT COUNT(*) FROM \"vn$txnwait\"") != Rows{{"0"}})
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::string dir_, alias_, file_;
    std::shared_ptr<vnsim::Instance> inst_;
    std::unique_ptr<vnsim::Session> a_;
};

} // namespace vnsimtest
