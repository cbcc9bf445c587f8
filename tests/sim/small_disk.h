#pragma once
// A small file system made for a test: a tmpfs of a given size, mounted in a
// mount namespace the test's process takes for itself (in a user namespace
// too, where the test does not run as root), so that this process and the
// processes it starts (sessions of their own, the home's programs) fill a
// real disk of their own at an ordinary path. A process may take such
// namespaces only while it runs one thread, so the disk is made before the
// test starts any session; where it cannot be made, path() is empty and the
// test fails (SKIP_WITHOUT).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    explicit SmallDisk(long bytes) : options_("size=" + std::to_string(bytes) + ",mode=0777")
    {
        static int counter = 0;
        const std::string where = std::string(TEST_BINARY_DIR) + "/smalldisk-" + std::to_string(getpid()) + "-" +
                                  std::to_string(++counter);
        std::filesystem::create_directories(where);
        if (ownNamespaces() && ::mount("tmpfs", where.c_str(), "tmpfs", 0, options_.c_str()) == 0)
            path_ = where;
        else
            std::filesystem::remove(where);
    }
    ~SmallDisk()
    {
        if (path_.empty())
            return;
        ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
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
        const int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        static const char block[65536] = {};
        for (long want; (want = std::min<long>(sizeof block, freeBytes() - leave)) > 0;)
            if (::write(fd, block, size_t(want)) <= 0)
                break;
        ::close(fd);
    }
    // The filler gone: room again.
    void makeRoom() { std::filesystem::remove(path_ + "/filler"); }
    // Mounted read-only (true) or writable again.
    bool readOnly(bool on)
    {
        return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | (on ? MS_RDONLY : 0), options_.c_str()) == 0;
    }

    // Whether this machine refuses a test a file system of its own: a child
    // process (single-threaded, whatever the test's process is) tries to
    // take the namespaces and mount a tmpfs.
    static bool MachineRefusesMounts()
    {
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0) {
            char dir[] = "/tmp/vnsmalldiskXXXXXX";
            const bool made = ::mkdtemp(dir) != nullptr;
            const bool mounted = made && ownNamespaces() && ::mount("tmpfs", dir, "tmpfs", 0, "size=65536") == 0;
            if (mounted)
                ::umount(dir);
            if (made)
                ::rmdir(dir);
            ::_exit(mounted ? 0 : 1);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }

private:
    // A mount namespace of the process's own, whose mounts reach no other
    // process: root takes one alone, another user one inside a user
    // namespace that maps it to that namespace's root.
    static bool ownNamespaces()
    {
        if (!singleThreaded())
            return false;
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (uid == 0 && ::unshare(CLONE_NEWNS) == 0)
            return privateMounts();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        auto put = [](const char *file, const std::string &text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        put("/proc/self/setgroups", "deny");
        return put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
               put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") && privateMounts();
    }
    static bool privateMounts() { return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0; }
    static bool singleThreaded()
    {
        std::error_code ec;
        auto tasks = std::filesystem::directory_iterator("/proc/self/task", ec);
        return !ec && std::distance(tasks, std::filesystem::directory_iterator()) == 1;
    }

    std::string options_, path_;
};

// Where no small disk could be made the test fails, unless the runner said
// that this machine cannot mount one (VN_TEST_NO_MOUNTS=1, which
// scripts/test sets and prints after trying), and a child process finds it
// so: then, and only then, it skips.
#define SKIP_WITHOUT(disk)                                                                                             \
    if ((disk).path().empty()) {                                                                                       \
        const char *noMounts = std::getenv("VN_TEST_NO_MOUNTS");                                                       \
        if (noMounts && std::string(noMounts) == "1") {                                                                \
            ASSERT_TRUE(::vnsimtest::SmallDisk::MachineRefusesMounts())                                                \
                << "VN_TEST_NO_MOUNTS=1, yet this machine mounts a file system of a test's own: unset it";             \
            GTEST_SKIP() << "VN_TEST_NO_MOUNTS=1: this machine mounts no file system of a test's own";                 \
        }                                                                                                              \
        FAIL() << "no file system of its own could be mounted (a user namespace, or root, and one thread needed); "  \
                  "set VN_TEST_NO_MOUNTS=1 where the machine allows none";                                             \
    }

} // namespace vnsimtest
