// The local sockets the processes of one database answer each other on
// (see peers.h).
#include "engine/instance/peers.h"

#include "engine/instance/instance.h"

#include <cerrno>
#include <cstdio>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vnsim {

struct PeerListening {
    int listenFd = -1, wakeFd = -1;
    std::atomic<bool> stopping{false};
    PeerLink::Handler handler;
    ~PeerListening()
    {
        if (listenFd >= 0)
            ::close(listenFd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
};

namespace {
using Listening = PeerListening;

sockaddr_un abstractAddress(const std::string &name, socklen_t &len)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The abstract namespace: a leading NUL, no file to make or remove.
    const size_t n = std::min(name.size(), sizeof a.sun_path - 1);
    a.sun_path[0] = '\0';
    name.copy(a.sun_path + 1, n);
    len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

void setTimeouts(int fd, int ms)
{
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool writeAll(int fd, const std::string &text)
{
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}

// Until the end of the stream (or, with `line`, its first line end); false
// on a timeout or an error.
bool readAll(int fd, std::string &out, bool line)
{
    char buf[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf, size_t(n));
        if (line && out.find('\n') != std::string::npos) {
            out.erase(out.find('\n'));
            return true;
        }
        if (out.size() > (size_t(256) << 20))
            return false;
    }
}

void answer(Listening &l, int fd)
{
    setTimeouts(fd, 5000);
    std::string request;
    if (!readAll(fd, request, true))
        return;
    std::string reply;
    try {
        reply = l.handler(request);
    } catch (...) {
        reply.clear();
    }
    writeAll(fd, reply);
}

void listenLoop(const std::shared_ptr<Listening> &l)
{
    for (;;) {
        pollfd fds[2] = {{l->listenFd, POLLIN, 0}, {l->wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (l->stopping.load())
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(l->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        answer(*l, fd);
        ::close(fd);
        if (l->stopping.load())
            return;
    }
}

} // namespace

std::string PeerLink::address(int64_t base) const
{
    struct stat st {};
    if (::stat(inst_.file().c_str(), &st) != 0)
        return {};
    char name[96];
    std::snprintf(name, sizeof name, "varnolt-sim/%llx/%llx/%lld", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), static_cast<long long>(base));
    return name;
}

void PeerLink::serve(Handler handler)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (serving_.load() || inst_.inMemory())
        return;
    const std::string name = address(inst_.txnBase());
    if (name.empty())
        return;
    auto l = std::make_shared<Listening>();
    l->handler = std::move(handler);
    l->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    l->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    socklen_t len = 0;
    sockaddr_un a = abstractAddress(name, len);
    if (l->listenFd < 0 || l->wakeFd < 0 || ::bind(l->listenFd, reinterpret_cast<sockaddr *>(&a), len) != 0 ||
        ::listen(l->listenFd, 16) != 0)
        return;
    listening_ = l;
    thread_ = std::thread([l] { listenLoop(l); });
    serving_ = true;
}

void PeerLink::stop()
{
    std::shared_ptr<Listening> l;
    {
        std::lock_guard<std::mutex> lock(mu_);
        l = std::move(listening_);
    }
    if (!l)
        return;
    l->stopping = true;
    const uint64_t one = 1;
    (void)!::write(l->wakeFd, &one, sizeof one);
    serving_ = false;
    if (!thread_.joinable())
        return;
    // The instance may end inside an answer (its last reference was the
    // answer's): that thread finishes on its own.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

std::vector<std::string> PeerLink::askOthers(const std::string &request, int waitMs) const
{
    std::vector<std::string> out;
    for (int64_t base : inst_.otherProcesses()) {
        const std::string name = address(base);
        if (name.empty())
            continue;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        setTimeouts(fd, waitMs);
        socklen_t len = 0;
        sockaddr_un a = abstractAddress(name, len);
        std::string reply;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), len) == 0 && writeAll(fd, request + "\n") &&
            ::shutdown(fd, SHUT_WR) == 0 && readAll(fd, reply, false))
            out.push_back(std::move(reply));
        ::close(fd);
    }
    return out;
}

std::string joinFields(const std::vector<std::string> &fields)
{
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += '\t';
        for (char c : fields[i]) {
            switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
            }
        }
    }
    return out;
}

std::vector<std::string> splitFields(const std::string &line)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            out.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            out.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out.back() += c;
        }
    }
    return out;
}

} // namespace vnsim
