#pragma once
// The job queue's coordinator: one background thread per instance that runs
// the jobs of DBMS_JOB when their next date comes. It lives while at least
// one client session is open, so an instance nobody uses runs nothing, and
// the last session's end (or the instance's close) stops it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace vnsim {

class InstanceImpl;
class Session;

// A job's JQ lock, held while the job runs: no other process (or thread)
// runs it meanwhile, and a job marked running whose lock is free was left
// by a process that died. The lock goes with the object.
class JobLock {
public:
    virtual ~JobLock() = default;
};

class JobQueue {
public:
    explicit JobQueue(InstanceImpl &inst) : inst_(inst) {}
    ~JobQueue() { stop(); }
    JobQueue(const JobQueue &) = delete;
    JobQueue &operator=(const JobQueue &) = delete;

    // A client session began or ended: the first starts the thread, the
    // last stops it (a job that runs then is interrupted and stays due).
    void sessionOpened();
    void sessionClosed();
    bool running() const;

    // JOB_QUEUE_PROCESSES: 0 runs no job.
    void setProcesses(int n) { processes_ = n; }
    int processes() const { return processes_; }
    // How often the queue is looked at (tests shorten it).
    void setPollInterval(std::chrono::milliseconds ms) { pollMs_ = int(ms.count()); }
    // Turns the thread has taken since the instance opened.
    uint64_t turns() const { return turns_; }
    // The session running a job, which a stop interrupts.
    void setRunningSession(Session *s);
    // Called on the queue's thread once a job is marked running and that
    // mark committed, before its run starts (tests act in that window).
    void setTakenHook(std::function<void(int64_t job)> hook);
    void noteTaken(int64_t job);

    // The queue's table changed in this process (DBMS_JOB, a run): it is
    // read at the next turns whatever else changed.
    void noteQueueChange() { changedAt_ = std::chrono::steady_clock::now().time_since_epoch().count(); }
    std::chrono::steady_clock::time_point changedAt() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(changedAt_.load()));
    }
    // What the queue's thread found at its last full look at the table.
    struct Seen {
        int64_t schemaVersion = -1; // the schema it read the table under
        std::string earliestDue;    // the first NEXT_DATE of a job waiting, as stored; "" none
        bool running = false;       // a job marked running
        std::chrono::steady_clock::time_point at;
    };
    Seen &seen() { return seen_; }

    // The job's lock; null when a process of the database holds it.
    std::unique_ptr<JobLock> lockJob(int64_t job);
    // The jobs whose lock some process of the database holds now.
    std::set<int64_t> lockedJobs() const;

private:
    void stop();
    void loop(uint64_t generation);

    InstanceImpl &inst_;
    mutable std::mutex mu_;
    std::condition_variable wake_, ended_;
    bool threadEnded_ = true;
    int sessions_ = 0;
    uint64_t generation_ = 0; // a thread runs while it is the one it started with
    std::thread thread_;
    Session *runningSession_ = nullptr;
    std::function<void(int64_t)> takenHook_;
    std::atomic<int> processes_{10};
    std::atomic<int> pollMs_{1000};
    std::atomic<uint64_t> turns_{0};
    std::atomic<std::chrono::steady_clock::rep> changedAt_{0};
    Seen seen_; // the queue's thread's alone
    // The locks of a database in memory, which no other process can open.
    std::set<int64_t> memoryLocks_;
    friend class MemoryJobLock;
};

} // namespace vnsim
