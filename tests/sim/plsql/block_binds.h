#pragma once
// Running a PL/SQL block whose binds carry values in and out.
#include "sim_fixture.h"

namespace vnsimtest
{

// Runs a block with the given binds, by position; their values afterwards.
inline std::vector<std::string> blockBinds(vnsim::Session &s, const std::string &sql,
                                           std::vector<vnsim::Value> binds)
{
    auto st = s.prepare(sql);
    std::vector<vnsim::Value *> ptrs;
    for (auto &b : binds)
        ptrs.push_back(&b);
    st->execute(ptrs);
    std::vector<std::string> out;
    for (auto &b : binds)
        out.push_back(show(b));
    return out;
}

} // namespace vnsimtest
