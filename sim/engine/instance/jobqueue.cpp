// The job queue's background thread (see jobqueue.h). What a job run does
// to the queue is DBMS_JOB's own business (txn/dbms_job.cpp).
#include "engine/instance/jobqueue.h"

#include "engine/instance/instance.h"
#include "engine/instance/lockfile.h"
#include "engine/txn/packages.h"

#include <unistd.h>

namespace vnsim {

void JobQueue::sessionOpened()
{
    std::lock_guard lock(mu_);
    if (++sessions_ > 1 || thread_.joinable())
        return;
    threadEnded_ = false;
    thread_ = std::thread([this, g = generation_] {
        const DatabaseZoneScope clock(&inst_.timeZone());
        loop(g);
        std::lock_guard lock(mu_);
        threadEnded_ = true;
        ended_.notify_all();
    });
}

void JobQueue::sessionClosed()
{
    {
        std::lock_guard lock(mu_);
        if (sessions_ == 0 || --sessions_ > 0)
            return;
    }
    stop();
}

bool JobQueue::running() const
{
    std::lock_guard lock(mu_);
    return thread_.joinable();
}

void JobQueue::setRunningSession(Session *s)
{
    std::lock_guard lock(mu_);
    runningSession_ = s;
}

void JobQueue::setTakenHook(std::function<void(int64_t job)> hook)
{
    std::lock_guard lock(mu_);
    takenHook_ = std::move(hook);
}

void JobQueue::noteTaken(int64_t job)
{
    std::function<void(int64_t)> hook;
    {
        std::lock_guard lock(mu_);
        hook = takenHook_;
    }
    if (hook)
        hook(job);
}

namespace {
// On "<file>.lck": its own descriptor, so that it conflicts with every
// other holder, this process's other threads too.
class FileJobLock : public JobLock {
public:
    explicit FileJobLock(int fd) : fd_(fd) {}
    ~FileJobLock() override { ::close(fd_); }

private:
    int fd_;
};
} // namespace

class MemoryJobLock : public JobLock {
public:
    MemoryJobLock(JobQueue &q, int64_t job) : q_(q), job_(job) {}
    ~MemoryJobLock() override
    {
        std::lock_guard lock(q_.mu_);
        q_.memoryLocks_.erase(job_);
    }

private:
    JobQueue &q_;
    int64_t job_;
};

std::unique_ptr<JobLock> JobQueue::lockJob(int64_t job)
{
    if (inst_.inMemory()) {
        std::lock_guard lock(mu_);
        if (!memoryLocks_.insert(job).second)
            return nullptr;
        return std::make_unique<MemoryJobLock>(*this, job);
    }
    const int fd = lockfile::open(inst_.file());
    if (fd < 0)
        return nullptr;
    if (!lockfile::tryLock(fd, lockfile::kJobBase + off_t(job))) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileJobLock>(fd);
}

std::set<int64_t> JobQueue::lockedJobs() const
{
    if (inst_.inMemory()) {
        std::lock_guard lock(mu_);
        return memoryLocks_;
    }
    std::set<int64_t> out;
    for (off_t at : lockfile::heldIn(inst_.file(), lockfile::kJobBase - (off_t(1) << 31),
                                     lockfile::kJobBase + (off_t(1) << 31)))
        out.insert(int64_t(at - lockfile::kJobBase));
    return out;
}

void JobQueue::stop()
{
    std::thread t;
    {
        std::unique_lock lock(mu_);
        ++generation_;
        t = std::move(thread_);
        wake_.notify_all();
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) {
            // A session's calls forget a cancel that came between them, so
            // the job's session is told again until the thread is gone.
            while (!threadEnded_) {
                if (runningSession_)
                    runningSession_->cancel();
                ended_.wait_for(lock, std::chrono::milliseconds(10));
            }
        }
    }
    if (t.joinable() && t.get_id() != std::this_thread::get_id())
        t.join();
    else if (t.joinable())
        t.detach();
}

void JobQueue::loop(uint64_t generation)
{
    auto stopping = [this, generation] {
        std::lock_guard lock(mu_);
        return generation_ != generation;
    };
    for (;;) {
        {
            std::unique_lock lock(mu_);
            wake_.wait_for(lock, std::chrono::milliseconds(pollMs_.load()),
                           [this, generation] { return generation_ != generation; });
            if (generation_ != generation)
                return;
        }
        if (processes_ <= 0) {
            ++turns_;
            continue;
        }
        // The sessions counted hold the instance, so it outlives this call.
        auto self = inst_.shared_from_this();
        try {
            runDueJobs(self, stopping);
        } catch (...) {
            // A queue that cannot be read now is read again at the next turn.
        }
        ++turns_;
    }
}

} // namespace vnsim
