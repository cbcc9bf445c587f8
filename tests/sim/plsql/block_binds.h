#pragma once
// Running a PL/SQL block whose binds carry values in and out, and reading
// what blocks printed.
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

// DBMS_OUTPUT's lines, read with GET_LINE until its status says no more.
inline std::vector<std::string> dbmsOutputLines(vnsim::Session &s)
{
    auto get = s.prepare("BEGIN DBMS_OUTPUT.GET_LINE(:line, :status); END;");
    std::vector<std::string> lines;
    for (;;) {
        vnsim::Value line, status;
        get->execute({&line, &status});
        if (status.text != "0")
            return lines;
        lines.push_back(line.text);
    }
}

} // namespace vnsimtest
