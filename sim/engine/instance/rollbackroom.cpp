#include "engine/instance/rollbackroom.h"

#include "engine/instance/lockfile.h"

#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace vnsim {

namespace {
// The file grows by whole steps, and keeps one step past the need, so that
// transactions of a few pages cost no system call.
constexpr int64_t kRoomStep = int64_t(1) << 20;

int64_t roomSteps(int64_t bytes)
{
    return (bytes + kRoomStep - 1) / kRoomStep * kRoomStep;
}
} // namespace

RollbackRoom::~RollbackRoom()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

void RollbackRoom::open(const std::string &path, int pageBytes)
{
    std::lock_guard<std::mutex> lock(mu_);
    path_ = path;
    if (pageBytes > 0)
        frameBytes_ = pageBytes + 24;
}

int64_t RollbackRoom::bytesFor(int64_t pages) const
{
    // A write back may split pages its forward write did not, and rewrites
    // the trunk of the free list: an eighth more, and a page or two.
    return (pages + pages / 8 + 2) * frameBytes_;
}

bool RollbackRoom::take(int64_t bytes)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (path_.empty() || bytes <= 0)
        return true;
    const int64_t wanted = wanted_ + bytes;
    if (wanted > held_) {
        if (fd_ < 0)
            fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int64_t target = roomSteps(wanted);
        if (fd_ < 0 || ::posix_fallocate(fd_, held_, target - held_) != 0)
            return false;
        held_ = target;
    }
    wanted_ = wanted;
    return true;
}

void RollbackRoom::giveBack(int64_t bytes)
{
    std::lock_guard<std::mutex> lock(mu_);
    wanted_ = bytes >= wanted_ ? 0 : wanted_ - bytes;
    if (fd_ >= 0 && held_ > roomSteps(wanted_) + kRoomStep) {
        const int64_t target = roomSteps(wanted_) + kRoomStep;
        if (::ftruncate(fd_, target) == 0)
            held_ = target;
    }
}

bool RollbackRoom::release()
{
    std::lock_guard<std::mutex> lock(mu_);
    if (fd_ < 0 || held_ == 0)
        return false;
    if (::ftruncate(fd_, 0) != 0)
        return false;
    held_ = 0;
    return true;
}

int64_t RollbackRoom::held() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return held_;
}

void removeLeftRoom(const std::string &file)
{
    namespace fs = std::filesystem;
    const fs::path path(file);
    const std::string prefix = path.filename().string() + "-room.";
    std::error_code ec;
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        char *end = nullptr;
        const long long number = std::strtoll(name.c_str() + prefix.size(), &end, 10);
        if (end && *end == '\0' && number > 0 && !lockfile::held(file, off_t(number)))
            fs::remove(entry.path(), ec);
    }
}

} // namespace vnsim
