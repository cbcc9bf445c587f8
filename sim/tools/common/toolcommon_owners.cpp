#include "common/toolcommon_owners.h"

#include "common/toolcommon_schema.h"
#include "common/toolcommon_params.h"

#include <cctype>
#include <optional>
#include <set>
#include <vector>

namespace vnsim::tools
{

namespace
{

struct OwnerToken {
    enum class Kind { Name, Dot, Other } kind = Kind::Other;
    size_t begin = 0, end = 0;
    std::string name; // a name as the dictionary holds it: bare ones upper-cased
    bool quoted = false;
    char punct = 0;
};

bool startsName(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
}

bool insideName(char c)
{
    return startsName(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           c == '#';
}

// The end of a literal opened at `i` (its quote), or npos when it is not closed.
size_t literalEnd(const std::string &s, size_t i, bool qQuoted)
{
    if (qQuoted && i + 1 < s.size()) {
        const char open = s[i + 1];
        const char close = open == '[' ? ']' : open == '(' ? ')' : open == '{' ? '}'
                                                                  : open == '<' ? '>'
                                                                                : open;
        for (size_t k = i + 2; k + 1 < s.size(); ++k)
            if (s[k] == close && s[k + 1] == '\'')
                return k + 2;
        return std::string::npos;
    }
    for (size_t k = i + 1; k < s.size(); ++k) {
        if (s[k] != '\'')
            continue;
        if (k + 1 < s.size() && s[k + 1] == '\'') {
            ++k;
            continue;
        }
        return k + 1;
    }
    return std::string::npos;
}

// The statement's names, dots and other signs, without blanks, comments and
// literals; none when a literal, a quoted name or a comment is not closed.
std::optional<std::vector<OwnerToken>> ownerTokens(const std::string &s)
{
    std::vector<OwnerToken> out;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            const size_t nl = s.find('\n', i);
            i = nl == std::string::npos ? s.size() : nl + 1;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t close = s.find("*/", i + 2);
            if (close == std::string::npos)
                return std::nullopt;
            i = close + 2;
        } else if (c == '\'') {
            const size_t e = literalEnd(s, i, false);
            if (e == std::string::npos)
                return std::nullopt;
            i = e;
        } else if (c == '"') {
            const size_t close = s.find('"', i + 1);
            if (close == std::string::npos)
                return std::nullopt;
            OwnerToken t{OwnerToken::Kind::Name, i, close + 1, s.substr(i + 1, close - i - 1), true};
            out.push_back(t);
            i = close + 1;
        } else if (startsName(c)) {
            size_t e = i;
            while (e < s.size() && insideName(s[e]))
                ++e;
            const std::string word = upper(s.substr(i, e - i));
            // q'[...]', n'...' and nq'[...]': a literal with its prefix
            if (e < s.size() && s[e] == '\'' && (word == "Q" || word == "N" || word == "NQ")) {
                const size_t end = literalEnd(s, e, word != "N");
                if (end == std::string::npos)
                    return std::nullopt;
                i = end;
                continue;
            }
            out.push_back({OwnerToken::Kind::Name, i, e, word, false});
            i = e;
        } else {
            OwnerToken t;
            t.kind = c == '.' ? OwnerToken::Kind::Dot : OwnerToken::Kind::Other;
            t.begin = i;
            t.end = i + 1;
            t.punct = c;
            out.push_back(t);
            ++i;
        }
    }
    return out;
}

bool isWord(const OwnerToken &t, const char *word)
{
    return t.kind == OwnerToken::Kind::Name && !t.quoted && t.name == word;
}

// The names whose owner is the object's own: the object after CREATE ...
// <kind> [BODY], and an index's table after ON (an index is made with its
// table, in the user the table goes to). Every other name the definition
// holds, a trigger's table, a synonym's target and whatever the code or a
// view's query names, is part of the definition and stays as written.
std::set<size_t> objectNamePositions(const std::vector<OwnerToken> &t)
{
    std::set<size_t> out;
    if (t.empty() || !isWord(t[0], "CREATE"))
        return out;
    static const std::set<std::string> kinds = {"TRIGGER", "PROCEDURE", "FUNCTION", "PACKAGE",
                                                "TYPE",    "VIEW",      "SYNONYM",  "INDEX",
                                                "SEQUENCE", "TABLE"};
    size_t k = 1;
    while (k < t.size() && !(t[k].kind == OwnerToken::Kind::Name && !t[k].quoted &&
                             kinds.count(t[k].name)))
        ++k;
    if (k >= t.size())
        return out;
    const bool index = t[k].name == "INDEX";
    ++k;
    if (k < t.size() && isWord(t[k], "BODY"))
        ++k;
    if (k < t.size())
        out.insert(k);
    if (!index)
        return out;
    for (size_t j = k + 1; j + 1 < t.size(); ++j)
        if (isWord(t[j], "ON")) {
            out.insert(j + 1);
            break;
        }
    return out;
}

} // namespace

std::string mapOwners(const std::string &ddl, const std::map<std::string, std::string> &owners)
{
    std::map<std::string, std::string> mapped;
    for (const auto &[from, to] : owners)
        if (from != to)
            mapped.emplace(from, to);
    if (mapped.empty())
        return ddl;
    const std::optional<std::vector<OwnerToken>> tokens = ownerTokens(ddl);
    if (!tokens)
        return ddl;
    const std::vector<OwnerToken> &t = *tokens;
    const auto kindAt = [&](size_t k, OwnerToken::Kind kind) {
        return k < t.size() && t[k].kind == kind;
    };
    std::string out;
    size_t copied = 0;
    for (size_t k : objectNamePositions(t)) {
        if (t[k].kind != OwnerToken::Kind::Name || !kindAt(k + 1, OwnerToken::Kind::Dot) ||
            !kindAt(k + 2, OwnerToken::Kind::Name))
            continue;
        const auto to = mapped.find(t[k].name);
        if (to == mapped.end())
            continue;
        out += ddl.substr(copied, t[k].begin - copied) + quoteName(to->second);
        copied = t[k].end;
    }
    return out + ddl.substr(copied);
}

} // namespace vnsim::tools
