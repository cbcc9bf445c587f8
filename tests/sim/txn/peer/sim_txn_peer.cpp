// A second process on a test's database. Arguments: the simulator folder,
// the alias, user and password. Each line of standard input is one command,
// answered by one line: those of peer_commands.h, and
//   transfers <sessions> <each> <accounts>
//                      the transfer workload: "done <committed> <failures>"
//   keys <sessions> <rounds> <first sid>
//                      the key workload: "done <committed> <failures>"
//   sid                the session's "<sid>,<serial#>"
//   poll <ms>          how often this process's job queue looks: "ok"
#include "key_workload.h"
#include "peer_commands.h"
#include "transfer_workload.h"

#include "engine/instance/instance.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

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
        if (verb == "sid")
            return std::to_string(s.sid()) + "," + std::to_string(s.serial());
        if (verb == "poll") {
            std::static_pointer_cast<vnsim::InstanceImpl>(inst)->jobs().setPollInterval(
                std::chrono::milliseconds(std::atoi(rest.c_str())));
            return "ok";
        }
        return "unknown " + verb;
    } catch (const vnsim::OraError &e) {
        return vnsimtest::peerErrorText(e);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: sim_txn_peer folder alias user password\n");
        return 2;
    }
    setenv("VARNOLT_SIM_DIR", argv[1], 1);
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
        std::cout << vnsimtest::peerErrorText(e) << std::endl;
        return 1;
    }
    return 0;
}
