#pragma once
// Another session on a test's database, in another process (sim_txn_peer)
// or in this one on a thread of its own, driven alike: one command line in,
// one answer line out (session_commands.h). A test written against it runs
// both ways.
#include "peer_process.h"
#include "session_commands.h"
#include "sim_fixture.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace vnsimtest {

class OtherSession {
public:
    virtual ~OtherSession() = default;
    virtual void send(const std::string &line) = 0;
    virtual std::string answer() = 0;
    std::string ask(const std::string &line)
    {
        send(line);
        return answer();
    }
};

class OtherProcessSession : public OtherSession {
public:
    OtherProcessSession(const std::string &dir, const std::string &alias) : peer_(dir, alias) {}
    void send(const std::string &line) override { peer_.send(line); }
    std::string answer() override { return peer_.answer(); }

private:
    Peer peer_;
};

// SCOTT's session of this process, its commands run in order on its thread.
class ThisProcessSession : public OtherSession {
public:
    explicit ThisProcessSession(const std::shared_ptr<vnsim::Instance> &inst)
        : session_(vnsim::Session::logon(inst, "scott", "tiger")), worker_([this] { serve(); })
    {
    }
    ~ThisProcessSession() override
    {
        {
            std::lock_guard<std::mutex> lk(mu_);
            quit_ = true;
        }
        cv_.notify_all();
        // A command stuck in a wait (a test that failed half-way) is broken.
        session_->cancel();
        worker_.join();
        session_->end();
    }
    void send(const std::string &line) override
    {
        std::lock_guard<std::mutex> lk(mu_);
        lines_.push_back(line);
        cv_.notify_all();
    }
    std::string answer() override
    {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait(lk, [&] { return !answers_.empty(); });
        std::string a = answers_.front();
        answers_.pop_front();
        return a;
    }

private:
    void serve()
    {
        for (;;) {
            std::string line;
            {
                std::unique_lock<std::mutex> lk(mu_);
                cv_.wait(lk, [&] { return quit_ || !lines_.empty(); });
                if (lines_.empty())
                    return;
                line = lines_.front();
                lines_.pop_front();
            }
            std::string out = run(line);
            std::lock_guard<std::mutex> lk(mu_);
            answers_.push_back(out);
            cv_.notify_all();
        }
    }
    std::string run(const std::string &line)
    {
        const size_t blank = line.find(' ');
        const std::string verb = line.substr(0, blank), rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        try {
            if (auto answer = sessionCommand(*session_, verb, rest))
                return *answer;
            return "unknown " + verb;
        } catch (const vnsim::OraError &e) {
            return errorText(e);
        }
    }

    std::unique_ptr<vnsim::Session> session_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::string> lines_, answers_;
    bool quit_ = false;
    std::thread worker_;
};

enum class Where { ThisProcess, OtherProcess };
inline void PrintTo(Where w, std::ostream *os) { *os << (w == Where::ThisProcess ? "ThisProcess" : "OtherProcess"); }

// TwoProcessTest whose other sessions are where the parameter says.
class OtherSessionTest : public TwoProcessTest, public ::testing::WithParamInterface<Where> {
protected:
    std::unique_ptr<OtherSession> other()
    {
        if (GetParam() == Where::OtherProcess)
            return std::make_unique<OtherProcessSession>(dir_, alias_);
        return std::make_unique<ThisProcessSession>(inst_);
    }
};

} // namespace vnsimtest
