#pragma once
// The command lines a test's other session understands, one line in and one
// answer line out, whether it runs in another process (peer/sim_txn_peer.cpp)
// or on a thread of the test's own (session_peer.h):
//   exec <sql>         "ok <rows>" or "ORA-nnnnn"
//   query <sql>        the rows, values joined by ',' and rows by ';'
//   commit | rollback  "ok" or "ORA-nnnnn"
//   error <sql>        "ok" or the whole error text, its lines joined by " | "
//   sid                the session's "<sid>,<serial#>"
//   loop <n> <sql> @@ <sql> ...
//                      n transactions, each the statements in turn and a
//                      commit: ":i" is the transaction's number (1 .. n),
//                      ":x" the first value a query of it read last;
//                      "done <n>", or the error after a rollback
//   loop until <query> @@ <sql> ...
//                      the same until the query's first value is not 0
//                      (asked before each transaction): "done <count>"
//   open <sql>         a query left open after its first row, as a result
//                      grid leaves one: that row, or "none"
//   fetch              the open query's next row, or "none"
//   close              the open query closed: "ok"

#include "engine/engine.h"

#include <cstdio>
#include <memory>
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

// An error's whole text, its lines joined by " | ".
inline std::string wholeErrorText(const vnsim::OraError &e)
{
    std::string text = e.message;
    for (size_t at; (at = text.find('\n')) != std::string::npos;)
        text.replace(at, 1, " | ");
    return text;
}

// The first value of the query's first row, as text ("" for none).
inline std::string firstPeerValue(vnsim::Session &s, const std::string &sql, std::vector<vnsim::Value *> binds = {})
{
    auto st = s.prepare(sql);
    st->execute(binds);
    std::vector<vnsim::Value> row;
    std::string out;
    if (st->fetch(row) && !row.empty())
        out = row[0].isNull() ? "<null>" : row[0].text;
    while (st->fetch(row)) {
    }
    return out;
}

// The loop command: "<n> stmt @@ stmt ..." or "until <query> @@ stmt ...".
inline std::string runPeerLoop(vnsim::Session &s, const std::string &rest)
{
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t sep = rest.find(" @@ ", at);
        parts.push_back(rest.substr(at, sep == std::string::npos ? std::string::npos : sep - at));
        if (sep == std::string::npos)
            break;
        at = sep + 4;
    }
    std::string stop;
    long count = 0;
    if (parts[0].rfind("until ", 0) == 0) {
        stop = parts[0].substr(6);
        parts.erase(parts.begin());
    } else {
        const size_t blank = parts[0].find(' ');
        count = std::atol(parts[0].substr(0, blank).c_str());
        parts[0] = blank == std::string::npos ? std::string() : parts[0].substr(blank + 1);
    }
    std::vector<std::unique_ptr<vnsim::Statement>> stmts;
    for (const std::string &sql : parts)
        stmts.push_back(s.prepare(sql));
    vnsim::Value x = vnsim::Value::null();
    long done = 0;
    try {
        for (long i = 1; stop.empty() ? i <= count : firstPeerValue(s, stop) == "0"; ++i) {
            vnsim::Value iv = vnsim::Value::number(std::to_string(i));
            for (auto &st : stmts) {
                std::vector<vnsim::Value *> binds;
                for (const std::string &name : st->placeholders())
                    binds.push_back(name == "I" || name == "i" ? &iv : &x);
                st->execute(binds);
                if (st->type() == vnsim::StmtSelect) {
                    std::vector<vnsim::Value> row;
                    if (st->fetch(row) && !row.empty())
                        x = row[0];
                    while (st->fetch(row)) {
                    }
                }
            }
            s.commit();
            ++done;
        }
    } catch (const vnsim::OraError &e) {
        s.rollback();
        return peerErrorText(e) + " after " + std::to_string(done);
    }
    return "done " + std::to_string(done);
}

// What a session driven by these lines keeps between them.
struct PeerState {
    std::unique_ptr<vnsim::Statement> cursor; // the query "open" left open
};

// A row as the lines give it: values joined by ','.
inline std::string peerRowText(const std::vector<vnsim::Value> &row)
{
    std::string out;
    for (size_t i = 0; i < row.size(); ++i)
        out += (i ? "," : "") + (row[i].isNull() ? std::string("<null>") : row[i].text);
    return out;
}

// The answer to line, or nothing for a command that is not one of these.
inline std::optional<std::string> runSessionCommand(vnsim::Session &s, PeerState &state, const std::string &line)
{
    const size_t blank = line.find(' ');
    const std::string verb = line.substr(0, blank), rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    try {
        if (verb == "exec")
            return "ok " + std::to_string(s.prepare(rest)->execute({}));
        if (verb == "query") {
            auto st = s.prepare(rest);
            st->execute({});
            std::string out;
            std::vector<vnsim::Value> row;
            while (st->fetch(row))
                out += peerRowText(row) + ";";
            return out;
        }
        if (verb == "open" || verb == "fetch") {
            if (verb == "open") {
                state.cursor = s.prepare(rest);
                state.cursor->execute({});
            }
            std::vector<vnsim::Value> row;
            if (!state.cursor || !state.cursor->fetch(row))
                return std::string("none");
            return peerRowText(row);
        }
        if (verb == "close") {
            state.cursor.reset();
            return std::string("ok");
        }
        if (verb == "error") {
            try {
                s.prepare(rest)->execute({});
                return std::string("ok");
            } catch (const vnsim::OraError &e) {
                return wholeErrorText(e);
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
        if (verb == "loop")
            return runPeerLoop(s, rest);
        if (verb == "sid")
            return std::to_string(s.sid()) + "," + std::to_string(s.serial());
    } catch (const vnsim::OraError &e) {
        return peerErrorText(e);
    }
    return std::nullopt;
}

// A line that leaves no query open.
inline std::optional<std::string> runSessionCommand(vnsim::Session &s, const std::string &line)
{
    PeerState state;
    return runSessionCommand(s, state, line);
}

} // namespace vnsimtest
