#pragma once
// The commands a session answers alike in the peer process (sim_txn_peer)
// and on a thread of a test's process (other_session.h), one line each:
//   exec <sql>         "ok <rows>"
//   query <sql>        the rows, values joined by ',' and rows by ';'
//   commit | rollback  "ok"
// An error is thrown for the caller to answer as errorText has it.
#include "engine/engine.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vnsimtest {

inline std::string errorText(const vnsim::OraError &e)
{
    char code[16];
    std::snprintf(code, sizeof code, "ORA-%05d", e.code);
    return code;
}

// The answer to verb rest; nothing for a verb of another kind.
inline std::optional<std::string> sessionCommand(vnsim::Session &s, const std::string &verb, const std::string &rest)
{
    if (verb == "exec")
        return "ok " + std::to_string(s.prepare(rest)->execute({}));
    if (verb == "query") {
        auto st = s.prepare(rest);
        st->execute({});
        std::string out;
        std::vector<vnsim::Value> row;
        while (st->fetch(row)) {
            for (size_t i = 0; i < row.size(); ++i)
                out += (i ? "," : "") + (row[i].isNull() ? std::string("<null>") : row[i].text);
            out += ";";
        }
        return out;
    }
    if (verb == "commit") {
        s.commit();
        return std::string("ok");
    }
    if (verb == "rollback") {
        s.rollback();
        return std::string("ok");
    }
    return std::nullopt;
}

} // namespace vnsimtest
