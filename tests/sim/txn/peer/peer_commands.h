#pragma once
// The line commands a session of the two-process tests answers, whether it
// runs in a process of its own (sim_txn_peer) or on a thread of the test's:
//   exec <sql>         "ok <rows>" or "ORA-nnnnn"
//   query <sql>        the rows, values joined by ',' and rows by ';'
//   commit | rollback  "ok" or "ORA-nnnnn"
//   error <sql>        "ok" or the whole error text, its lines joined by " | "
#include "engine/engine.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vnsimtest {

inline std::string peerErrorText(const vnsim::OraError &e)
{
    char code[16];
    std::snprintf(code, sizeof code, "ORA-%05d", e.code);
    return code;
}

// The answer to one of the commands above; nothing for another verb.
inline std::optional<std::string> runPeerCommand(vnsim::Session &s, const std::string &verb, const std::string &rest)
{
    try {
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
        if (verb == "error") {
            try {
                s.prepare(rest)->execute({});
                return std::string("ok");
            } catch (const vnsim::OraError &e) {
                std::string text = e.message;
                for (size_t at; (at = text.find('\n')) != std::string::npos;)
                    text.replace(at, 1, " | ");
                return text;
            }
        }
        if (verb == "commit") {
            s.commit();
            return "ok";
        }
        if (verb == "rollback") {
            s.rollback();
            return "ok";
        }
    } catch (const vnsim::OraError &e) {
        return peerErrorText(e);
    }
    return std::nullopt;
}

} // namespace vnsimtest
