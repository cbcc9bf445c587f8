#include "tkprof/tkprof_trace.h"

#include <charconv>
#include <map>
#include <optional>
#include <set>

namespace vnsim::tools::tkprof {

namespace {

bool startsWith(const std::string &s, const char *p)
{
    return s.rfind(p, 0) == 0;
}

// The integer after "key=" in a list of key=value pairs, when readable.
std::optional<int64_t> field(const std::string &s, const std::string &key, size_t from = 0)
{
    size_t at = from;
    while (true) {
        at = s.find(key + "=", at);
        if (at == std::string::npos)
            return std::nullopt;
        // A whole key: at the start, or after a separator.
        if (at == from || s[at - 1] == ',' || s[at - 1] == ' ' || s[at - 1] == ':')
            break;
        at += key.size();
    }
    size_t b = at + key.size() + 1;
    while (b < s.size() && s[b] == ' ')
        ++b;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data() + b, s.data() + s.size(), v);
    if (ec != std::errc() || p == s.data() + b)
        return std::nullopt;
    return v;
}

// The cursor number of "#n" after the record name; -1 when unreadable.
int64_t cursorOf(const std::string &s, size_t at)
{
    at = s.find('#', at);
    if (at == std::string::npos)
        return -1;
    int64_t v = -1;
    auto [p, ec] = std::from_chars(s.data() + at + 1, s.data() + s.size(), v);
    return ec == std::errc() ? v : -1;
}

// The quoted value of key='...' (STAT op=, WAIT nam=).
std::optional<std::string> quoted(const std::string &s, const std::string &key)
{
    size_t at = s.find(key + "='");
    if (at == std::string::npos)
        return std::nullopt;
    size_t b = at + key.size() + 2, e = s.rfind('\'');
    if (key == "nam")
        e = s.find('\'', b);
    if (e == std::string::npos || e < b)
        return std::nullopt;
    return s.substr(b, e - b);
}

} // namespace

int64_t saturatedAdd(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

void CallStats::add(const CallStats &o)
{
    for (auto m : {&CallStats::count, &CallStats::cpu, &CallStats::elapsed, &CallStats::disk,
                   &CallStats::query, &CallStats::current, &CallStats::rows, &CallStats::misses})
        this->*m = saturatedAdd(this->*m, o.*m);
}

Trace readTrace(std::istream &in)
{
    Trace t;
    std::map<int64_t, size_t> open; // cursor number -> its statement
    std::set<std::string> sessions;
    std::string line;
    bool sawHeader = false;
    auto tim = [&](const std::string &s) {
        if (auto v = field(s, "tim")) {
            if (t.firstTim < 0)
                t.firstTim = *v;
            t.lastTim = std::max(t.lastTim, *v);
        }
    };
    while (std::getline(in, line)) {
        ++t.lines;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!sawHeader && (startsWith(line, "Oracle7") || startsWith(line, "Oracle8"))) {
            t.centiseconds = true;
            t.compatibility = "08.00.04";
        }
        if (startsWith(line, "Oracle"))
            sawHeader = true;
        if (startsWith(line, "*** SESSION ID:(")) {
            size_t e = line.find(')');
            sessions.insert(line.substr(16, e == std::string::npos ? 0 : e - 16));
            continue;
        }
        if (startsWith(line, "PARSING IN CURSOR")) {
            int64_t cursor = cursorOf(line, 17);
            Statement st;
            st.depth = field(line, "dep").value_or(0);
            st.userId = field(line, "uid").value_or(0);
            tim(line);
            std::string text, more;
            while (std::getline(in, more)) {
                ++t.lines;
                if (!more.empty() && more.back() == '\r')
                    more.pop_back();
                if (more == "END OF STMT") {
                    st.complete = true;
                    break;
                }
                text += (text.empty() ? "" : "\n") + more;
            }
            st.text = text;
            t.statements.push_back(std::move(st));
            open[cursor] = t.statements.size() - 1;
            continue;
        }
        const char *kinds[] = {"PARSE #", "EXEC #", "FETCH #"};
        int kind = -1;
        for (int k = 0; k < 3; ++k)
            if (startsWith(line, kinds[k]))
                kind = k;
        if (kind >= 0) {
            int64_t cursor = cursorOf(line, 0);
            auto it = open.find(cursor);
            size_t colon = line.find(':');
            if (it == open.end() || colon == std::string::npos) {
                ++t.unreadLines;
                continue;
            }
            Statement &st = t.statements[it->second];
            CallStats c;
            c.count = 1;
            c.cpu = field(line, "c", colon + 1).value_or(0);
            c.elapsed = field(line, "e", colon + 1).value_or(0);
            c.disk = field(line, "p", colon + 1).value_or(0);
            c.query = field(line, "cr", colon + 1).value_or(0);
            c.current = field(line, "cu", colon + 1).value_or(0);
            c.misses = field(line, "mis", colon + 1).value_or(0);
            c.rows = field(line, "r", colon + 1).value_or(0);
            if (auto og = field(line, "og", colon + 1); og && st.goal == 0)
                st.goal = *og;
            tim(line);
            (kind == 0 ? st.parse : kind == 1 ? st.execute : st.fetch).add(c);
            continue;
        }
        if (startsWith(line, "STAT #")) {
            auto it = open.find(cursorOf(line, 0));
            auto op = quoted(line, "op");
            if (it == open.end() || !op) {
                ++t.unreadLines;
                continue;
            }
            RowSource r;
            r.id = field(line, "id").value_or(0);
            r.count = field(line, "cnt").value_or(0);
            r.parent = field(line, "pid").value_or(0);
            r.object = field(line, "obj").value_or(0);
            r.operation = *op;
            Statement &st = t.statements[it->second];
            // The first set of a cursor's row source lines describes its plan.
            bool again = false;
            for (const RowSource &x : st.rowSources)
                again = again || x.id == r.id;
            if (!again)
                st.rowSources.push_back(std::move(r));
            continue;
        }
        if (startsWith(line, "WAIT #")) {
            auto it = open.find(cursorOf(line, 0));
            auto name = quoted(line, "nam");
            auto ela = field(line, "ela");
            if (!name || !ela) {
                ++t.unreadLines;
                continue;
            }
            tim(line);
            if (it == open.end())
                continue; // waits of cursor #0 or of a cursor parsed before tracing
            Statement &st = t.statements[it->second];
            Wait *w = nullptr;
            for (Wait &x : st.waits)
                if (x.event == *name)
                    w = &x;
            if (!w) {
                st.waits.push_back(Wait{*name, 0, 0, 0});
                w = &st.waits.back();
            }
            ++w->times;
            w->total = saturatedAdd(w->total, *ela);
            w->max = std::max(w->max, *ela);
        }
    }
    t.sessions = static_cast<int64_t>(std::max<size_t>(sessions.size(), t.lines > 0 ? 1 : 0));
    return t;
}

} // namespace vnsim::tools::tkprof
