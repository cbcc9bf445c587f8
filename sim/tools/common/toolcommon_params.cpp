#include "common/toolcommon_params.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace vnsim::tools
{

namespace
{

enum class Tok { Word, Equal, Open, Close, Comma, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;
};

// Splits a parameter text into words and the marks = ( ) ,. A word keeps
// its quotes; "\"" inside a word is a quote of its own (the front ends write
// \"Owner\".\"Table\"), and such a quote pair may hold blanks.
class Lexer
{
public:
    explicit Lexer(const std::string &s) : s_(s) {}

    Token next()
    {
        skipBlanks();
        if (i_ >= s_.size())
            return {Tok::End, {}};
        char c = s_[i_];
        switch (c) {
        case '=':
            ++i_;
            return {Tok::Equal, "="};
        case '(':
            ++i_;
            return {Tok::Open, "("};
        case ')':
            ++i_;
            return {Tok::Close, ")"};
        case ',':
            ++i_;
            return {Tok::Comma, ","};
        default:
            break;
        }
        std::string w;
        while (i_ < s_.size()) {
            c = s_[i_];
            if (c == '"' || c == '\'') {
                size_t end = s_.find(c, i_ + 1);
                if (end == std::string::npos)
                    throw ParamError("LRM-00113: error when processing file or string '" +
                                     s_.substr(i_) + "'");
                w += s_.substr(i_, end - i_ + 1);
                i_ = end + 1;
                continue;
            }
            if (c == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] == '"') {
                size_t end = s_.find("\\\"", i_ + 2);
                if (end == std::string::npos)
                    throw ParamError("LRM-00113: error when processing file or string '" +
                                     s_.substr(i_) + "'");
                w += '"' + s_.substr(i_ + 2, end - i_ - 2) + '"';
                i_ = end + 2;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c)) || c == '=' || c == '(' || c == ')' ||
                c == ',' || c == '#')
                break;
            w += c;
            ++i_;
        }
        return {Tok::Word, w};
    }

private:
    void skipBlanks()
    {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == '#') {
                while (i_ < s_.size() && s_[i_] != '\n')
                    ++i_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++i_;
            } else {
                break;
            }
        }
    }

    const std::string &s_;
    size_t i_ = 0;
};

} // namespace

std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string unquote(const std::string &item)
{
    if (item.size() < 2 || (item.front() != '"' && item.front() != '\'') || item.back() != item.front())
        return item;
    const char q = item.front();
    const std::string inner = item.substr(1, item.size() - 2);
    // One quoted string in which the quote is doubled ('it''s'): the tools
    // read the doubled quote as one. Anything else ("Owner"."Table") loses
    // only its outer pair.
    std::string single;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != q) {
            single += inner[i];
            continue;
        }
        if (i + 1 >= inner.size() || inner[i + 1] != q)
            return inner;
        single += q;
        ++i;
    }
    return single;
}

QualifiedName parseQualified(const std::string &item)
{
    std::vector<std::string> parts;
    bool plainQuoted = item.size() >= 2 && item.front() == '"' && item.back() == '"' &&
                       item.find('"', 1) == item.size() - 1;
    if (plainQuoted) {
        std::string in = item.substr(1, item.size() - 2);
        size_t dot = in.find('.');
        if (dot == std::string::npos)
            return {{}, in};
        return {in.substr(0, dot), in.substr(dot + 1)};
    }
    std::string cur;
    bool quotedPart = false;
    for (size_t i = 0; i < item.size(); ++i) {
        char c = item[i];
        if (c == '"') {
            size_t end = item.find('"', i + 1);
            if (end == std::string::npos)
                end = item.size();
            cur += item.substr(i + 1, end - i - 1);
            quotedPart = true;
            i = end;
        } else if (c == '.') {
            parts.push_back(quotedPart ? cur : upper(cur));
            cur.clear();
            quotedPart = false;
        } else {
            cur += c;
        }
    }
    parts.push_back(quotedPart ? cur : upper(cur));
    if (parts.size() == 1)
        return {{}, parts[0]};
    return {parts[0], parts[1]};
}

Params::Params(std::vector<std::string> keywords) : keywords_(std::move(keywords)) {}

void Params::parseCommandLine(int argc, char **argv)
{
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            joined += ' ';
        joined += argv[i];
    }
    parseText(joined, true);
}

void Params::parseText(const std::string &text, bool allowPositional)
{
    Lexer lx(text);
    Token t = lx.next();
    size_t position = 0;
    bool keyed = false;
    while (t.kind != Tok::End) {
        if (t.kind != Tok::Word)
            throw ParamError("LRM-00116: syntax error at '" + t.text + "'");
        Token after = lx.next();
        std::string key;
        std::vector<std::string> items;
        if (after.kind == Tok::Equal) {
            key = upper(t.text);
            if (std::find(keywords_.begin(), keywords_.end(), key) == keywords_.end())
                throw ParamError("LRM-00101: unknown parameter name '" + t.text + "'");
            keyed = true;
            Token v = lx.next();
            if (v.kind == Tok::Open) {
                for (;;) {
                    Token item = lx.next();
                    if (item.kind == Tok::Close && items.empty())
                        break;
                    if (item.kind != Tok::Word)
                        throw ParamError("LRM-00116: syntax error at '" + item.text +
                                         "' following '" + key + "='");
                    items.push_back(item.text);
                    Token sep = lx.next();
                    if (sep.kind == Tok::Close)
                        break;
                    if (sep.kind != Tok::Comma)
                        throw ParamError("LRM-00116: syntax error at '" + sep.text +
                                         "' following '" + item.text + "'");
                }
                t = lx.next();
            } else if (v.kind == Tok::Word) {
                items.push_back(v.text);
                t = lx.next();
                // KEY=a,b,c: a list without parentheses
                while (t.kind == Tok::Comma) {
                    Token item = lx.next();
                    if (item.kind != Tok::Word)
                        throw ParamError("LRM-00116: syntax error at '" + item.text +
                                         "' following ','");
                    items.push_back(item.text);
                    t = lx.next();
                }
            } else {
                throw ParamError("LRM-00116: syntax error at '" + v.text + "' following '" + key +
                                 "='");
            }
        } else {
            // a positional value stands for the next keyword in order
            if (!allowPositional || keyed || position >= keywords_.size())
                throw ParamError("LRM-00112: multiple values not allowed for parameter '" +
                                 (keyed ? std::string("positional") : t.text) + "'");
            key = keywords_[position++];
            items.push_back(t.text);
            t = after;
        }
        if (key == "PARFILE") {
            if (parfileRead_)
                continue;
            parfileRead_ = true;
            std::string path = unquote(items.front());
            std::ifstream in(path, std::ios::binary);
            if (!in)
                throw ParamError("LRM-00109: could not open parameter file '" + path + "'");
            std::stringstream ss;
            ss << in.rdbuf();
            parseText(ss.str(), false);
            continue;
        }
        values_[key] = std::move(items);
    }
}

bool Params::has(const std::string &key) const
{
    return values_.count(key) != 0;
}

const std::vector<std::string> &Params::items(const std::string &key) const
{
    static const std::vector<std::string> none;
    auto it = values_.find(key);
    return it == values_.end() ? none : it->second;
}

std::string Params::text(const std::string &key, const std::string &def) const
{
    auto it = values_.find(key);
    if (it == values_.end() || it->second.empty())
        return def;
    if (it->second.size() > 1)
        throw ParamError("LRM-00112: multiple values not allowed for parameter '" + key + "'");
    return unquote(it->second.front());
}

bool Params::flag(const std::string &key, bool def) const
{
    if (!has(key))
        return def;
    std::string v = upper(text(key));
    if (v == "Y" || v == "YES" || v == "TRUE")
        return true;
    if (v == "N" || v == "NO" || v == "FALSE")
        return false;
    throw ParamError("LRM-00121: '" + text(key) + "' is not an allowable value for '" + key + "'");
}

long long Params::integer(const std::string &key, long long def) const
{
    if (!has(key))
        return def;
    std::string v = text(key);
    bool digits = !v.empty() && v.size() <= 18 && std::all_of(v.begin(), v.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    if (!digits)
        throw ParamError("LRM-00108: invalid positional parameter value '" + v + "'");
    return std::stoll(v);
}

} // namespace vnsim::tools
