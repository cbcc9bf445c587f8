#pragma once
// A second process driven through a pipe, one command line in and one
// answer line out: the tests' and the benchmarks' other session
// (peer/sim_txn_peer.cpp lists its commands).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace vnsimtest {

class PeerPipe {
public:
    // The program `exe` with `args`, its standard input and output ours.
    PeerPipe(const std::string &exe, const std::vector<std::string> &args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]})
                close(fd);
            std::vector<char *> argv{const_cast<char *>(exe.c_str())};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
    }
    ~PeerPipe()
    {
        if (pid_ > 0) {
            send("quit");
            fclose(to_);
            // A peer stuck in a wait (a run that failed half-way) is
            // killed rather than waited for.
            for (int i = 0; i < 1000 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (waitpid(pid_, nullptr, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        } else {
            fclose(to_);
        }
        fclose(from_);
    }
    PeerPipe(const PeerPipe &) = delete;
    PeerPipe &operator=(const PeerPipe &) = delete;

    void send(const std::string &line)
    {
        std::fprintf(to_, "%s\n", line.c_str());
        std::fflush(to_);
    }
    std::string answer()
    {
        char buf[4096];
        if (!std::fgets(buf, sizeof buf, from_))
            return "<closed>";
        std::string s = buf;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    std::string ask(const std::string &line)
    {
        send(line);
        return answer();
    }
    void kill9()
    {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    FILE *to_ = nullptr, *from_ = nullptr;
};

} // namespace vnsimtest
