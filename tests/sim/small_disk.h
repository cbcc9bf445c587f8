#pragma once
// A small file system made for a test: a tmpfs of a given size, mounted in a
// mount namespace of its own (in a user namespace too, when the test does not
// run as root) by a child process that holds it. This process and every
// process it starts reach it through /proc/<child>/root, so that sessions in
// processes of their own fill a real disk of their own. Where the system
// allows no such namespace, path() is empty and the test skips.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vnsimtest {

class SmallDisk {
public:
    explicit SmallDisk(long bytes)
    {
        static int counter = 0;
        where_ = std::string(TEST_BINARY_DIR) + "/smalldisk-" + std::to_string(getpid()) + "-" +
                 std::to_string(++counter);
        std::filesystem::create_directories(where_);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        int ready[2], orders[2];
        if (pipe(ready) != 0 || pipe(orders) != 0)
            return;
        holder_ = fork();
        if (holder_ == 0) {
            // Only system calls from here: the test's other threads are not
            // in this process, whatever locks they held.
            close(ready[0]);
            close(orders[1]);
            char answer = mount_(uid, gid, options.c_str()) ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1 || answer != 'y')
                _exit(1);
            char order = 0;
            while (read(orders[0], &order, 1) == 1) {
                const unsigned long flags = MS_REMOUNT | (order == 'r' ? MS_RDONLY : 0);
                answer = ::mount("tmpfs", where_.c_str(), "tmpfs", flags, options.c_str()) == 0 ? 'y' : 'n';
                if (write(ready[1], &answer, 1) != 1)
                    break;
            }
            _exit(0);
        }
        close(ready[1]);
        close(orders[0]);
        answers_ = ready[0];
        orders_ = orders[1];
        char answer = 'n';
        if (holder_ > 0 && read(answers_, &answer, 1) == 1 && answer == 'y')
            path_ = "/proc/" + std::to_string(holder_) + "/root" + where_;
    }
    ~SmallDisk()
    {
        close(orders_);
        close(answers_);
        if (holder_ > 0) {
            ::kill(holder_, SIGKILL);
            waitpid(holder_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(where_, ec);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // The folder of the file system (empty: none could be made).
    const std::string &path() const { return path_; }
    long freeBytes() const
    {
        struct statvfs fs {
        };
        return statvfs(path_.c_str(), &fs) == 0 ? long(fs.f_bavail * fs.f_frsize) : -1;
    }
    // A file taking all the free space but `leave` bytes.
    void fill(long leave = 0)
    {
        const int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        static const char block[4096] = {};
        while (freeBytes() > leave) {
            const long want = std::min<long>(sizeof block, freeBytes() - leave);
            if (::write(fd, block, size_t(want)) <= 0)
                break;
        }
        ::close(fd);
    }
    // The filler gone: room again.
    void makeRoom() { std::filesystem::remove(path_ + "/filler"); }
    // Mounted read-only (true) or writable again.
    bool readOnly(bool on)
    {
        const char order = on ? 'r' : 'w';
        char answer = 'n';
        return write(orders_, &order, 1) == 1 && read(answers_, &answer, 1) == 1 && answer == 'y';
    }

private:
    // In the child: a mount namespace (and a user namespace mapping this
    // user to its root, unless the test is root), the tmpfs mounted there.
    bool mount_(uid_t uid, gid_t gid, const char *options)
    {
        if (uid != 0 || unshare(CLONE_NEWNS) != 0) {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return false;
            char map[64];
            auto put = [&](const char *file, const char *text) {
                const int fd = ::open(file, O_WRONLY);
                const bool ok = fd >= 0 && ::write(fd, text, strlen(text)) == ssize_t(strlen(text));
                if (fd >= 0)
                    ::close(fd);
                return ok;
            };
            put("/proc/self/setgroups", "deny");
            snprintf(map, sizeof map, "0 %u 1", unsigned(uid));
            if (!put("/proc/self/uid_map", map))
                return false;
            snprintf(map, sizeof map, "0 %u 1", unsigned(gid));
            if (!put("/proc/self/gid_map", map))
                return false;
        }
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        return ::mount("tmpfs", where_.c_str(), "tmpfs", 0, options) == 0;
    }

    std::string where_, path_;
    pid_t holder_ = -1;
    int answers_ = -1, orders_ = -1;
};

// Skips the test where no small disk can be made.
#define SKIP_WITHOUT(disk)                                                                                        \
    if ((disk).path().empty())                                                                                 \
    GTEST_SKIP() << "no file system of its own can be mounted here (neither root nor user namespaces)"

} // namespace vnsimtest
