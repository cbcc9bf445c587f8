#pragma once
// The other sessions of a test on one database file, either each in a
// process of its own (sim_txn_peer, as two copies of the program meet) or
// each on a thread of the test's own process: the same line commands
// (peer/peer_commands.h) and answers either way, so one test runs in both.
#include "peer/peer_commands.h"
#include "peer_process.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vnsimtest {

enum class PeerMode { Processes, Threads };

inline std::string peerModeName(const ::testing::TestParamInfo<PeerMode> &info)
{
    return info.param == PeerMode::Processes ? "Processes" : "Threads";
}

class PeerSession {
public:
    virtual ~PeerSession() = default;
    virtual void send(const std::string &line) = 0;
    virtual std::string answer() = 0;
    std::string ask(const std::string &line)
    {
        send(line);
        return answer();
    }
};

class ProcessPeerSession : public PeerSession {
public:
    ProcessPeerSession(const std::string &dir, const std::string &alias) : peer_(dir, alias) {}
    void send(const std::string &line) override { peer_.send(line); }
    std::string answer() override { return peer_.answer(); }

private:
    Peer peer_;
};

// SCOTT's session on a thread of its own, taking the lines in turn.
class ThreadPeerSession : public PeerSession {
public:
    explicit ThreadPeerSession(const std::shared_ptr<vnsim::Instance> &inst)
        : session_(vnsim::Session::logon(inst, "scott", "tiger")), worker_([this] { work(); })
    {
    }
    ~ThreadPeerSession() override
    {
        {
            std::lock_guard lk(mu_);
            quit_ = true;
            // A session left waiting by a test that failed half-way is
            // broken out of its wait rather than waited for.
            if (busy_)
                session_->cancel();
        }
        wake_.notify_all();
        worker_.join();
        try {
            session_->end();
        } catch (const vnsim::OraError &) {
        }
    }
    void send(const std::string &line) override
    {
        {
            std::lock_guard lk(mu_);
            lines_.push_back(line);
        }
        wake_.notify_all();
    }
    std::string answer() override
    {
        std::unique_lock lk(mu_);
        wake_.wait(lk, [&] { return !answers_.empty() || done_; });
        if (answers_.empty())
            return "<closed>";
        std::string a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    }

private:
    void work()
    {
        for (;;) {
            std::string line;
            {
                std::unique_lock lk(mu_);
                wake_.wait(lk, [&] { return !lines_.empty() || quit_; });
                if (lines_.empty()) {
                    done_ = true;
                    wake_.notify_all();
                    return;
                }
                line = std::move(lines_.front());
                lines_.pop_front();
                busy_ = true;
            }
            const size_t blank = line.find(' ');
            const std::string verb = line.substr(0, blank);
            const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
            std::string a = runPeerCommand(*session_, verb, rest).value_or("unknown " + verb);
            {
                std::lock_guard lk(mu_);
                answers_.push_back(std::move(a));
                busy_ = false;
            }
            wake_.notify_all();
        }
    }

    std::unique_ptr<vnsim::Session> session_;
    std::mutex mu_;
    std::condition_variable wake_;
    std::deque<std::string> lines_, answers_;
    bool quit_ = false, done_ = false, busy_ = false;
    std::thread worker_;
};

inline std::unique_ptr<PeerSession> makePeerSession(PeerMode mode, const std::string &dir, const std::string &alias,
                                                    const std::shared_ptr<vnsim::Instance> &inst)
{
    if (mode == PeerMode::Processes)
        return std::make_unique<ProcessPeerSession>(dir, alias);
    return std::make_unique<ThreadPeerSession>(inst);
}

} // namespace vnsimtest
