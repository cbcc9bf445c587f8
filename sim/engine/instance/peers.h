#pragma once
// The processes of one database file as the server processes of one
// instance: each answers the others' questions about its sessions, locks
// and shared SQL (the views an Oracle instance keeps in its shared memory)
// and kills one of its sessions when another process asks.
//
// A process listens, from its first session on, on a local socket in the
// abstract namespace named after the database file (device and inode) and
// its process number; the others find it by its byte in "<file>.lck"
// (lockfile.h). Questions and answers are text: one request line, and the
// answer read to the end. A process that does not answer within a few
// seconds is left out of the answers, as one that has died.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vnsim {

class InstanceImpl;
struct PeerListening;

class PeerLink {
public:
    explicit PeerLink(InstanceImpl &inst) : inst_(inst) {}
    ~PeerLink() { stop(); }
    PeerLink(const PeerLink &) = delete;
    PeerLink &operator=(const PeerLink &) = delete;

    using Handler = std::function<std::string(const std::string &request)>;
    // Starts answering with `handler` (the first call only).
    void serve(Handler handler);
    bool serving() const { return serving_.load(); }
    // Stops answering; a question being answered is finished first.
    void stop();

    // The answers of every other process of the database to `request`, in
    // the order of their process numbers; `waitMs` bounds each.
    std::vector<std::string> askOthers(const std::string &request, int waitMs = 5000) const;

private:
    std::string address(int64_t base) const;

    InstanceImpl &inst_;
    std::mutex mu_;
    std::atomic<bool> serving_{false};
    // Shared with the listening thread, which may outlive the link when
    // the instance's last reference goes inside an answer.
    std::shared_ptr<PeerListening> listening_;
    std::thread thread_;
};

// Text fields of the answers: joined by tabs, one record a line, with tab,
// line end and backslash escaped.
std::string joinFields(const std::vector<std::string> &fields);
std::vector<std::string> splitFields(const std::string &line);

} // namespace vnsim
