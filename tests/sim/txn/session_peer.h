#pragma once
// The other session of a test, in a process of its own (sim_txn_peer) or on
// a thread of the test's process, driven by the same command lines
// (peer_commands.h): a test written once runs both ways.
#include "peer_commands.h"
#include "peer_process.h"

#include "engine/txn/session.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vnsimtest {

class PeerLink {
public:
    virtual ~PeerLink() = default;
    virtual void send(const std::string &line) = 0;
    virtual std::string answer() = 0;
    std::string ask(const std::string &line)
    {
        send(line);
        return answer();
    }
};

class ProcessPeer : public PeerLink {
public:
    ProcessPeer(const std::string &dir, const std::string &alias) : peer_(dir, alias) {}
    void send(const std::string &line) override { peer_.send(line); }
    std::string answer() override { return peer_.answer(); }

private:
    Peer peer_;
};

// A session of SCOTT on a thread of this process, on the test's instance,
// taking the lines in turn.
class ThreadPeer : public PeerLink {
public:
    explicit ThreadPeer(const std::shared_ptr<vnsim::Instance> &inst)
        : session_(vnsim::Session::logon(inst, "scott", "tiger")), worker_([this] { work(); })
    {
    }
    ~ThreadPeer() override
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
        state_.cursor.reset();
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
            std::string a = runSessionCommand(*session_, state_, line).value_or("unknown " + line);
            {
                std::lock_guard lk(mu_);
                answers_.push_back(std::move(a));
                busy_ = false;
            }
            wake_.notify_all();
        }
    }

    std::unique_ptr<vnsim::Session> session_;
    PeerState state_; // the worker's own
    std::mutex mu_;
    std::condition_variable wake_;
    std::deque<std::string> lines_, answers_;
    bool quit_ = false, done_ = false, busy_ = false;
    std::thread worker_;
};

// The pages the session's connection read (from its cache or the file)
// while `work` ran: the work of SQLite's statements, counted by events.
template <class Work> int pagesRead(vnsim::Session &s, Work &&work)
{
    sqlite3 *db = static_cast<vnsim::SessionImpl &>(s).db();
    auto read = [&] {
        int hits = 0, misses = 0, high = 0;
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &hits, &high, 0);
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, 0);
        return hits + misses;
    };
    const int before = read();
    work();
    return read() - before;
}

// Where the other session runs.
enum class PeerMode { Process, Thread };

inline std::string peerModeName(const ::testing::TestParamInfo<PeerMode> &i)
{
    return i.param == PeerMode::Process ? "OtherProcess" : "SameProcess";
}

inline std::unique_ptr<PeerLink> makePeerLink(PeerMode mode, const std::string &dir, const std::string &alias,
                                              const std::shared_ptr<vnsim::Instance> &inst)
{
    if (mode == PeerMode::Process)
        return std::make_unique<ProcessPeer>(dir, alias);
    return std::make_unique<ThreadPeer>(inst);
}

// TwoProcessTest's database, the other session made as the parameter says.
class PeerModeTest : public TwoProcessTest, public ::testing::WithParamInterface<PeerMode> {
protected:
    std::unique_ptr<PeerLink> otherSession() { return makePeerLink(GetParam(), dir_, alias_, inst_); }
    // A session of its own that reads what the others left.
    Rows readBack(const std::string &sql)
    {
        auto third = vnsim::Session::logon(inst_, "scott", "tiger");
        Rows out = query(*third, sql);
        third->end();
        return out;
    }
    // The test's own session A runs the statements and commits.
    void run(const std::vector<std::string> &statements)
    {
        for (const std::string &sql : statements)
            exec(*a_, sql);
        a_->commit();
    }
};

} // namespace vnsimtest
