#include "engine/instance/lockfile.h"

#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vnsim::lockfile {

namespace {
struct flock range(short type, off_t at, off_t len)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = len;
    return fl;
}
} // namespace

int open(const std::string &databaseFile)
{
    return ::open((databaseFile + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool tryLock(int fd, off_t at)
{
    struct flock fl = range(F_WRLCK, at, 1);
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

void unlock(int fd, off_t at)
{
    struct flock fl = range(F_UNLCK, at, 1);
    ::fcntl(fd, F_OFD_SETLK, &fl);
}

bool held(const std::string &databaseFile, off_t at)
{
    int fd = ::open((databaseFile + ".lck").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock fl = range(F_WRLCK, at, 1);
    // A question the kernel does not answer counts as held: what is held
    // must never be taken for free.
    const bool out = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
    ::close(fd);
    return out;
}

std::set<off_t> heldIn(const std::string &databaseFile, off_t from, off_t to)
{
    std::set<off_t> out;
    int fd = ::open((databaseFile + ".lck").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    // The kernel names one conflicting lock per question, not the lowest:
    // each lock found splits the range in the parts before and after it.
    std::vector<std::pair<off_t, off_t>> todo{{from, to}};
    while (!todo.empty()) {
        auto [a, b] = todo.back();
        todo.pop_back();
        if (a >= b)
            continue;
        struct flock fl = range(F_WRLCK, a, b - a);
        if (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK)
            continue;
        const off_t start = std::max(a, fl.l_start);
        const off_t end = fl.l_len == 0 ? b : std::min(b, fl.l_start + fl.l_len);
        for (off_t at = start; at < end; ++at)
            out.insert(at);
        todo.push_back({a, start});
        todo.push_back({end, b});
    }
    ::close(fd);
    return out;
}

} // namespace vnsim::lockfile
