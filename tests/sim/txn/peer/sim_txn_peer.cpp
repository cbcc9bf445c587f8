// A second process on a test's database. Arguments: the simulator folder,
// the alias, user and password, and optionally the bytes no file of the
// process may grow past, "nospace" (a full disk from its start: fsize and
// nospace below) or "plainuser" (no capabilities: read-only files stay
// read-only to it, root's process too). Each line of standard input is one command,
// answered by one line: those of peer_commands.h, and
//   transfers <sessions> <each> <accounts>
//                      the transfer workload: "done <committed> <failures>"
//   keys <sessions> <rounds> <first sid>
//                      the key workload: "done <committed> <failures>"
//   poll <ms>          how often this process's job queue looks: "ok"
//   fsize <bytes> | fsize unlimited
//                      no file of this process grows past bytes (a write
//                      past it fails, as on a full disk): "ok"
//   nospace on | nospace off
//                      every write of this process past a file's end fails
//                      as on a full file system: "ok"
//   end commit | end rollback
//                      "ok" or the whole error text, as error gives it
//   logon <user> <password>
//                      a further session of this process: "ok" (ended at
//                      once) or the whole error text
#include "key_workload.h"
#include "peer_commands.h"
#include "transfer_workload.h"

#include "engine/instance/instance.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string run(vnsim::Session &s, vnsimtest::PeerState &state, const std::shared_ptr<vnsim::Instance> &inst,
                const std::string &user, const std::string &password, const std::string &line)
{
    const size_t blank = line.find(' ');
    const std::string verb = line.substr(0, blank), rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (auto answer = vnsimtest::runSessionCommand(s, state, line))
        return *answer;
    try {
        if (verb == "transfers") {
            int sessions = 0, each = 0, accounts = 0;
            std::sscanf(rest.c_str(), "%d %d %d", &sessions, &each, &accounts);
            vnsimtest::TransferStats stats;
            vnsimtest::runTransfers(inst, user, password, sessions, each, accounts, stats, false, 1000);
            return "done " + std::to_string(stats.committed.load()) + " " + std::to_string(stats.failures.load()) +
                   (stats.firstFailure.empty() ? "" : " " + stats.firstFailure);
        }
        if (verb == "keys") {
            int sessions = 0, rounds = 0, firstSid = 0;
            std::sscanf(rest.c_str(), "%d %d %d", &sessions, &rounds, &firstSid);
            vnsimtest::KeyStats stats;
            vnsimtest::runKeyWorkload(inst, user, password, sessions, rounds, stats, firstSid);
            return "done " + std::to_string(stats.committed.load()) + " " + std::to_string(stats.failures.load()) +
                   (stats.firstFailure.empty() ? "" : " " + stats.firstFailure);
        }
        if (verb == "poll") {
            std::static_pointer_cast<vnsim::InstanceImpl>(inst)->jobs().setPollInterval(
                std::chrono::milliseconds(std::atoi(rest.c_str())));
            return "ok";
        }
        if (verb == "fsize") {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rest == "unlimited" ? limit.rlim_max : rlim_t(std::atoll(rest.c_str()));
            return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "ok" : "setrlimit failed";
        }
        if (verb == "nospace") {
            vnsim::refuseFileGrowth(rest == "on");
            return "ok";
        }
        if (verb == "end" || verb == "logon") {
            try {
                if (rest == "commit")
                    s.commit();
                else if (rest == "rollback")
                    s.rollback();
                else if (verb == "logon") {
                    const size_t space = rest.find(' ');
                    vnsim::Session::logon(inst, rest.substr(0, space), rest.substr(space + 1))->end();
                } else
                    return "unknown " + line;
                return "ok";
            } catch (const vnsim::OraError &e) {
                return vnsimtest::wholeErrorText(e);
            }
        }
        return "unknown " + verb;
    } catch (const vnsim::OraError &e) {
        return vnsimtest::peerErrorText(e);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: sim_txn_peer folder alias user password [file size limit]\n");
        return 2;
    }
    setenv("VARNOLT_SIM_DIR", argv[1], 1);
    // A write past the file size limit (fsize) fails instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc == 6 && std::string(argv[5]) == "nospace") {
        vnsim::refuseFileGrowth(true);
    } else if (argc == 6 && std::string(argv[5]) == "plainuser") {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[2] = {};
        syscall(SYS_capset, &header, none);
    } else if (argc == 6 && std::string(argv[5]) != "unlimited") {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(std::atoll(argv[5]));
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    try {
        auto inst = vnsim::Instance::open(argv[2]);
        auto s = vnsim::Session::logon(inst, argv[3], argv[4]);
        std::cout << "ready" << std::endl;
        vnsimtest::PeerState state;
        std::string line;
        while (std::getline(std::cin, line) && line != "quit")
            std::cout << run(*s, state, inst, argv[3], argv[4], line) << std::endl;
        state.cursor.reset();
        s->end();
    } catch (const vnsim::OraError &e) {
        std::cout << vnsimtest::wholeErrorText(e) << std::endl;
        return 1;
    }
    return 0;
}
