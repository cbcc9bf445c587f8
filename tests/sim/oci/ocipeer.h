#pragma once
// Two clients of one database file: a connection of the test's process and
// other clients in processes of their own (peer/sim_oci_peer.cpp, through
// the home's libclntsh), each a session of its own, as separate programs
// share a server.
#include "../txn/peer_pipe.h"
#include "ocitest.h"

#include <filesystem>
#include <memory>

#include <unistd.h>

namespace ocitest {

class OciPeer : public vnsimtest::PeerPipe {
public:
    OciPeer(const std::string &alias, const std::string &user = kUser, const std::string &password = kPassword)
        : PeerPipe(SIM_OCI_PEER_EXE, {alias, user, password})
    {
        EXPECT_EQ(answer(), "ready");
    }
};

class TwoClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int serial = 0;
        if (const char *old = std::getenv("VARNOLT_SIM_DIR"))
            oldDir_ = old;
        dir_ = std::filesystem::temp_directory_path().string() + "/vnocipeer-" + std::to_string(getpid()) + "-" +
               std::to_string(++serial);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        setenv("VARNOLT_SIM_DIR", dir_.c_str(), 1);
        alias_ = "PEER" + std::to_string(getpid()) + "X" + std::to_string(serial);
        // The database is the file its alias names in the folder.
        control("instance.create alias=" + alias_ + " profile=10.2.0.4 seed=standard");
        sys(std::string("CREATE USER ") + kUser + " IDENTIFIED BY " + kPassword);
        sys(std::string("GRANT CONNECT, RESOURCE, CREATE VIEW TO ") + kUser);
        ASSERT_EQ(c_.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c_.err);
    }
    void TearDown() override
    {
        c_.logoff();
        control("instance.drop");
        if (oldDir_)
            setenv("VARNOLT_SIM_DIR", oldDir_->c_str(), 1);
        else
            unsetenv("VARNOLT_SIM_DIR");
        std::filesystem::remove_all(dir_);
    }
    void sys(const std::string &sql) { control("exec alias=" + alias_ + " user=SYS sql=\"" + sql + "\""); }
    std::unique_ptr<OciPeer> peer() { return std::make_unique<OciPeer>(alias_); }

    std::string dir_, alias_;
    std::optional<std::string> oldDir_;
    Connection c_;
};

} // namespace ocitest
