// The views of what sessions run: V$SQL and V$SQLAREA (the shared SQL
// area of every process of the database), V$SQLTEXT and
// V$SQLTEXT_WITH_NEWLINES (its texts in pieces),
// V$OPEN_CURSOR (each session's open cursors) and V$ACCESS (the objects
// those cursors use).
#include "engine/dictionary/dictionary.h"
#include "engine/dictionary/processes.h"
#include "engine/instance/activity.h"
#include "engine/instance/instance.h"

namespace vnsim {

namespace {

std::string saddr(int sid)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(0x3D000000 + sid * 0x1000));
    return buf;
}

// Pieces of at most 64 bytes that never split a character, so that the
// pieces joined give the text back.
std::vector<std::string> textPieces(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = std::min(text.size(), at + 64);
        while (end < text.size() && end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// The first n characters of text.
std::string prefixChars(const std::string &text, size_t n)
{
    size_t at = 0, count = 0;
    while (at < text.size() && count < n) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        ++count;
    }
    return text.substr(0, at);
}

void sqlViews(std::vector<DictView> &out)
{
    DictView v = declareView("V$SQL", "");
    v.access = DictAccess::Dynamic;
    v.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        const InstanceState all = instanceState(s.inst, StateSql | StateSessions);
        // The sessions inside a call of each statement now.
        std::map<std::string, int> executing;
        for (const SessionState &st : all.sessions)
            if (st.active && !st.sqlText.empty())
                ++executing[st.sqlText];
        // Statements are optimized as the instance's OPTIMIZER_MODE says.
        std::string mode = dictParameter(s, "optimizer_mode");
        for (char &c : mode)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        for (const SharedSql &q : all.sql) {
            const auto users = executing.find(q.text);
            rows.push_back({prefixChars(q.text, 1000), sqlAddress(q.hash), std::to_string(q.hash & 0xffffffffu),
                            sqlId(q.hash), std::to_string(q.command), std::to_string(q.parses),
                            std::to_string(q.executions), std::to_string(q.rows), q.firstLoad,
                            std::to_string(q.parsingUser), std::to_string(q.cpuTime),
                            std::to_string(q.elapsedTime), std::to_string(q.bufferGets),
                            std::to_string(q.diskReads), std::to_string(users == executing.end() ? 0 : users->second),
                            mode});
        }
        return rowsUnion(rows, {"text", "address", "hash", "sql_id", "command", "parses", "executions", "rows",
                                "first_load", "parsing_user", "cpu", "elapsed", "gets", "reads", "executing",
                                "mode"});
    };
    v.cols = {{"SQL_TEXT", dictVarchar(1000), "text"},
              {"SQL_ID", dictVarchar(13), "sql_id", 100000},
              {"SHARABLE_MEM", dictNumber(), "length(text) * 16 + 4096"},
              {"SORTS", dictNumber(), "0"},
              {"LOADED_VERSIONS", dictNumber(), "1"},
              {"OPEN_VERSIONS", dictNumber(), "1"},
              {"USERS_OPENING", dictNumber(), "0"},
              {"EXECUTIONS", dictNumber(), "executions"},
              {"USERS_EXECUTING", dictNumber(), "executing"},
              {"LOADS", dictNumber(), "1"},
              {"FIRST_LOAD_TIME", dictVarchar(19), "first_load"},
              {"LAST_LOAD_TIME", dictVarchar(19), "first_load", 90000},
              {"INVALIDATIONS", dictNumber(), "0"},
              {"PARSE_CALLS", dictNumber(), "parses"},
              {"DISK_READS", dictNumber(), "reads"},
              {"BUFFER_GETS", dictNumber(), "gets"},
              {"ROWS_PROCESSED", dictNumber(), "rows"},
              {"COMMAND_TYPE", dictNumber(), "command"},
              {"OPTIMIZER_MODE", dictVarchar(10), "mode"},
              {"PARSING_USER_ID", dictNumber(), "parsing_user"},
              {"PARSING_SCHEMA_ID", dictNumber(), "parsing_user"},
              {"ADDRESS", dictRaw(8), "address"},
              {"HASH_VALUE", dictNumber(), "hash"},
              {"CPU_TIME", dictNumber(), "cpu", 90000},
              {"ELAPSED_TIME", dictNumber(), "elapsed", 90000},
              {"CHILD_NUMBER", dictNumber(), "0"}};
    out.push_back(v);
    DictView area = v;
    area.name = "V$SQLAREA";
    area.cols.pop_back();
    // One child cursor a text: the area's entry is its only version.
    area.cols.insert(area.cols.begin() + 4, {"VERSION_COUNT", dictNumber(), "1"});
    out.push_back(area);

    for (bool newlines : {false, true}) {
        DictView t = declareView(newlines ? "V$SQLTEXT_WITH_NEWLINES" : "V$SQLTEXT", "");
        t.access = DictAccess::Dynamic;
        t.sourceFn = [newlines](const DictSession &s) {
            std::vector<std::vector<std::string>> rows;
            for (const SharedSql &q : instanceState(s.inst, StateSql).sql) {
                std::string text = q.text;
                // V$SQLTEXT shows line ends and tabs as blanks.
                if (!newlines)
                    for (char &c : text)
                        if (c == '\n' || c == '\r' || c == '\t')
                            c = ' ';
                int piece = 0;
                for (const std::string &p : textPieces(text))
                    rows.push_back({sqlAddress(q.hash), std::to_string(q.hash & 0xffffffffu), sqlId(q.hash),
                                    std::to_string(q.command), std::to_string(piece++), p});
            }
            return rowsUnion(rows, {"address", "hash", "sql_id", "command", "piece", "text"});
        };
        t.cols = {{"ADDRESS", dictRaw(8), "address"},
                  {"HASH_VALUE", dictNumber(), "hash"},
                  {"SQL_ID", dictVarchar(13), "sql_id", 100000},
                  {"COMMAND_TYPE", dictNumber(), "command"},
                  {"PIECE", dictNumber(), "piece"},
                  {"SQL_TEXT", dictVarchar(64), "text"}};
        out.push_back(t);
    }
}

void cursorViews(std::vector<DictView> &out)
{
    DictView o = declareView("V$OPEN_CURSOR", "");
    o.access = DictAccess::Dynamic;
    o.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        for (const auto &[sid, a] : activities(s.inst)) {
            auto who = dictSessionInfo(s.inst, sid);
            std::lock_guard<std::mutex> lock(a->mu);
            for (const auto &[id, c] : a->cursors) {
                const uint64_t hash = sqlHash(c.text);
                rows.push_back({saddr(sid), std::to_string(sid), who ? who->user : "", sqlAddress(hash),
                                std::to_string(hash & 0xffffffffu), sqlId(hash), prefixChars(c.text, 60)});
            }
        }
        return rowsUnion(rows, {"saddr", "sid", "user_name", "address", "hash", "sql_id", "text"});
    };
    o.cols = {{"SADDR", dictRaw(8), "saddr"},
              {"SID", dictNumber(), "sid"},
              {"USER_NAME", dictVarchar(30), "user_name"},
              {"ADDRESS", dictRaw(8), "address"},
              {"HASH_VALUE", dictNumber(), "hash"},
              {"SQL_ID", dictVarchar(13), "sql_id", 100000},
              {"SQL_TEXT", dictVarchar(60), "text"}};
    out.push_back(o);

    DictView a = declareView("V$ACCESS", "");
    a.access = DictAccess::Dynamic;
    a.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        for (const auto &[sid, act] : activities(s.inst)) {
            std::set<std::tuple<std::string, std::string, std::string>> seen;
            std::lock_guard<std::mutex> lock(act->mu);
            for (const auto &[id, c] : act->cursors)
                for (const ObjectRef &r : c.objects)
                    if (seen.insert({r.owner, r.name, r.type}).second)
                        rows.push_back({std::to_string(sid), r.owner, r.name, r.type});
        }
        return rowsUnion(rows, {"sid", "owner", "object", "type"});
    };
    a.cols = {{"SID", dictNumber(), "sid"},
              {"OWNER", dictVarchar(64), "owner"},
              {"OBJECT", dictVarchar(1000), "object"},
              {"TYPE", dictVarchar(24), "type"}};
    out.push_back(a);
}

} // namespace

void addSessionActivityViews(std::vector<DictView> &out)
{
    sqlViews(out);
    cursorViews(out);
}

} // namespace vnsim
