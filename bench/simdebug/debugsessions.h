#pragma once

// What the debugger's benchmarks share: an in-memory database with the user
// BENCH and three of its sessions: the target, whose runs a debugger drives
// through DBMS_DEBUG; the debugger, attached to it; and a plain session that
// runs the same work with no debugger. The target's procedure is compiled
// for debugging and the target armed (DEBUG_ON holds for all its runs).

#include "engine/engine.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace benchdebug
{

inline void runOn(vnsim::Session &s, const std::string &sql, std::vector<vnsim::Value> &binds)
{
    auto st = s.prepare(sql);
    std::vector<vnsim::Value *> ptrs;
    for (auto &b : binds)
        ptrs.push_back(&b);
    st->execute(ptrs);
}

struct DebugSessions {
    std::shared_ptr<vnsim::Instance> inst;
    std::unique_ptr<vnsim::Session> target, debugger, plain;

    // `procedure` is the target's CREATE PROCEDURE; a debugger waits
    // `timeout` of the debugger's seconds, each `secondMs` long.
    DebugSessions(const std::string &procedure, const std::string &name, int timeout, int secondMs)
    {
        setenv("VARNOLT_SIM_DEBUG_SECOND_MS", std::to_string(secondMs).c_str(), 1);
        inst = vnsim::Instance::create("benchdbg" + std::to_string(getpid()), "10.2.0.4", ":memory:");
        inst->exec("SYS", "CREATE USER bench IDENTIFIED BY bench");
        inst->exec("SYS", "GRANT CONNECT, RESOURCE TO bench");
        target = vnsim::Session::logon(inst, "bench", "bench");
        debugger = vnsim::Session::logon(inst, "bench", "bench");
        plain = vnsim::Session::logon(inst, "bench", "bench");
        std::vector<vnsim::Value> none, id(1);
        runOn(*target, procedure, none);
        runOn(*target, "ALTER PROCEDURE " + name + " COMPILE DEBUG", none);
        runOn(*target, "BEGIN :ID := DBMS_DEBUG.INITIALIZE; END;", id);
        const std::string wait = "BEGIN DBMS_DEBUG.DEFAULT_TIMEOUT := " + std::to_string(timeout) + "; END;";
        runOn(*target, wait, none);
        runOn(*target, "BEGIN DBMS_DEBUG.DEBUG_ON; END;", none);
        runOn(*debugger, wait, none);
        runOn(*debugger, "BEGIN DBMS_DEBUG.ATTACH_SESSION('" + id[0].text + "'); END;", none);
    }
};

} // namespace benchdebug
