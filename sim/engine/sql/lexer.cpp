#include "engine/sql/sql.h"
#include "engine/types/text.h"

#include <algorithm>
#include <cctype>

namespace vnsim {

namespace {

bool identStart(unsigned char c)
{
    return isalpha(c) || c >= 0x80;
}

bool identChar(unsigned char c)
{
    return isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

} // namespace

namespace {

// The bytes of the UTF-8 character at s[i] (1 for a stray byte).
size_t charLength(const std::string &s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return std::min(len, s.size() - i);
}

// q'<delimiter>text<closing>': the text as it stands, quotes and all. The
// four brackets close with their partner; any other delimiter (one
// character, multi-byte ones too) closes with itself. at is the quote after
// the q; returns the index past the closing quote.
size_t quotedByDelimiter(const std::string &s, size_t at, unsigned start, std::string &text)
{
    size_t d = at + 1;
    if (d >= s.size())
        throw oraError(1756, {}, start);
    if (s[d] == ' ' || s[d] == '\t' || s[d] == '\n' || s[d] == '\r')
        throw oraError(911, {}, unsigned(d));
    const size_t dlen = charLength(s, d);
    std::string close = s.substr(d, dlen);
    static const std::string opening = "[{<(", closing = "]}>)";
    if (dlen == 1 && opening.find(s[d]) != std::string::npos)
        close = std::string(1, closing[opening.find(s[d])]);
    const size_t from = d + dlen;
    for (size_t j = from; j + close.size() < s.size(); ++j)
        if (s.compare(j, close.size(), close) == 0 && s[j + close.size()] == '\'') {
            text = s.substr(from, j - from);
            return j + close.size() + 1;
        }
    throw oraError(1756, {}, start);
}

// At i (after blanks) "(text)", the parentheses inside the text balanced
// outside its quotes and comments: "(", the text as one string token and ")" added;
// returns the index past them, or i when there is no such text.
size_t opaqueParenthesised(const std::string &s, size_t i, std::vector<Token> &out)
{
    size_t open = i;
    while (open < s.size() && isspace(static_cast<unsigned char>(s[open])))
        ++open;
    if (open >= s.size() || s[open] != '(')
        return i;
    int depth = 0;
    char quote = 0;
    for (size_t j = open + 1; j < s.size(); ++j) {
        const char c = s[j];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '-' && j + 1 < s.size() && s[j + 1] == '-') {
            // a comment to the line's end, its quotes no quotes
            while (j + 1 < s.size() && s[j + 1] != '\n')
                ++j;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && depth-- == 0) {
            Token t;
            t.kind = Token::Op;
            t.text = "(";
            t.pos = unsigned(open);
            t.len = 1;
            out.push_back(t);
            t.kind = Token::String;
            t.text = s.substr(open + 1, j - open - 1);
            t.pos = unsigned(open + 1);
            t.len = unsigned(j - open - 1);
            out.push_back(t);
            t.kind = Token::Op;
            t.text = ")";
            t.pos = unsigned(j);
            t.len = 1;
            out.push_back(t);
            return j + 1;
        }
    }
    return i;
}

} // namespace

std::vector<Token> lex(const std::string &s, bool qQuotes)
{
    std::vector<Token> out;
    size_t i = 0, n = s.size();
    // A long statement's tokens get their room at once: grown by doubling,
    // the array is copied, and its memory touched, twice over. A dense text
    // ("1=1 AND 1=1") spends two bytes a token; room it does not use is
    // address space the system never maps.
    if (n > (size_t(1) << 16))
        out.reserve(n / 2 + 2);
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (isspace(c)) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t e = s.find("*/", i + 2);
            i = e == std::string::npos ? n : e + 2;
            continue;
        }
        Token t;
        t.pos = unsigned(i);
        // Alternative quoting: q'...', Q'...', and national nq'...'.
        const size_t q = (c == 'N' || c == 'n') ? i + 1 : i;
        if (qQuotes && q + 1 < n && (s[q] == 'Q' || s[q] == 'q') && s[q + 1] == '\'') {
            t.kind = Token::String;
            t.national = q != i;
            i = quotedByDelimiter(s, q + 1, t.pos, t.text);
            t.len = unsigned(i - t.pos);
            out.push_back(t);
            continue;
        }
        if ((c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'') {
            t.national = true;
            ++i;
            c = '\'';
        }
        if (c == '\'') {
            std::string v;
            size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') {
                        v += '\'';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                v += s[j++];
            }
            if (!closed)
                throw oraError(1756, {}, t.pos);
            t.kind = Token::String;
            t.text = std::move(v);
            i = j + 1;
        } else if (c == '"') {
            size_t j = s.find('"', i + 1);
            if (j == std::string::npos)
                throw OraError(1740, "ORA-01740: missing double quote in identifier", t.pos);
            t.kind = Token::QIdent;
            t.text = s.substr(i + 1, j - i - 1);
            if (t.text.empty())
                throw OraError(1741, "ORA-01741: illegal zero-length identifier", t.pos);
            // A quoted name holds any character, blanks and line ends too,
            // but the null character.
            if (const size_t nul = t.text.find('\0'); nul != std::string::npos)
                throw oraError(911, {}, unsigned(i + 1 + nul));
            i = j + 1;
        } else if (isdigit(c) || (c == '.' && i + 1 < n && isdigit(static_cast<unsigned char>(s[i + 1])))) {
            size_t j = i;
            while (j < n && isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            if (j < n && s[j] == '.' && !(j + 1 < n && s[j + 1] == '.')) {
                ++j;
                while (j < n && isdigit(static_cast<unsigned char>(s[j])))
                    ++j;
            }
            if (j < n && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < n && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < n && isdigit(static_cast<unsigned char>(s[k]))) {
                    while (k < n && isdigit(static_cast<unsigned char>(s[k])))
                        ++k;
                    j = k;
                }
            }
            t.kind = Token::Number;
            t.text = s.substr(i, j - i);
            // 1.5f, 2D: a BINARY_FLOAT or BINARY_DOUBLE literal.
            if (j < n && (s[j] == 'f' || s[j] == 'F' || s[j] == 'd' || s[j] == 'D') &&
                !(j + 1 < n && identChar(static_cast<unsigned char>(s[j + 1])))) {
                t.text += char(std::toupper(static_cast<unsigned char>(s[j])));
                ++j;
            }
            i = j;
        } else if (identStart(c)) {
            size_t j = i;
            while (j < n && identChar(static_cast<unsigned char>(s[j])))
                ++j;
            t.kind = Token::Ident;
            t.text = upperAscii(s.substr(i, j - i));
            i = j;
        } else if (c == ':' && i + 1 < n && s[i + 1] != '=') {
            size_t j = i + 1;
            if (j < n && s[j] == '"') {
                size_t e = s.find('"', j + 1);
                if (e == std::string::npos)
                    throw OraError(1740, "ORA-01740: missing double quote in identifier", t.pos);
                t.text = s.substr(j + 1, e - j - 1);
                i = e + 1;
            } else {
                size_t k = j;
                while (k < n && identChar(static_cast<unsigned char>(s[k])))
                    ++k;
                if (k == j)
                    throw oraError(911, {}, t.pos);
                std::string name = s.substr(j, k - j);
                bool digits = true;
                for (char ch : name)
                    digits = digits && isdigit(static_cast<unsigned char>(ch));
                t.text = digits ? name : upperAscii(name);
                i = k;
            }
            t.kind = Token::Bind;
        } else {
            static const char *two[] = {"<=", ">=", "<>", "!=", "^=", "||", ":=", "=>", ".."};
            t.kind = Token::Op;
            t.text = std::string(1, char(c));
            for (const char *op : two)
                if (s.compare(i, 2, op) == 0)
                    t.text = op;
            if (t.text.size() == 1 && std::string("(),.;=<>+-*/@%").find(char(c)) == std::string::npos)
                throw oraError(911, {}, t.pos);
            i += t.text.size();
        }
        t.len = unsigned(i - t.pos);
        out.push_back(std::move(t));
        // An external table's ACCESS PARAMETERS (...) are its driver's text,
        // not SQL: one string token between the parentheses, whatever it holds.
        if (out.size() >= 2 && out.back().kind == Token::Ident && out.back().text == "PARAMETERS" &&
            out[out.size() - 2].kind == Token::Ident && out[out.size() - 2].text == "ACCESS")
            i = opaqueParenthesised(s, i, out);
    }
    Token end;
    end.pos = unsigned(n);
    out.push_back(end);
    return out;
}

int statementType(const std::vector<Token> &t)
{
    size_t i = 0;
    while (i < t.size() && t[i].kind == Token::Op && t[i].text == "(")
        ++i;
    // A block may start with its labels: <<name>>, as one or two tokens a side.
    auto op = [&](size_t k, const char *text) { return k < t.size() && t[k].kind == Token::Op && t[k].text == text; };
    size_t k = 0;
    for (;;) {
        const size_t open = op(k, "<<") ? 1 : op(k, "<") && op(k + 1, "<") ? 2 : 0;
        const size_t name = k + open;
        if (!open || name >= t.size() || (t[name].kind != Token::Ident && t[name].kind != Token::QIdent))
            break;
        const size_t close = op(name + 1, ">>") ? 1 : op(name + 1, ">") && op(name + 2, ">") ? 2 : 0;
        if (!close)
            break;
        k = name + 1 + close;
    }
    if (k > 0 && k < t.size() && t[k].kind == Token::Ident && (t[k].text == "BEGIN" || t[k].text == "DECLARE"))
        return t[k].text == "BEGIN" ? StmtBegin : StmtDeclare;
    if (i >= t.size() || t[i].kind != Token::Ident)
        return StmtUnknown;
    const std::string &w = t[i].text;
    if (w == "SELECT" || w == "WITH")
        return StmtSelect;
    if (w == "UPDATE")
        return StmtUpdate;
    if (w == "DELETE")
        return StmtDelete;
    if (w == "INSERT")
        return StmtInsert;
    if (w == "CREATE")
        return StmtCreate;
    if (w == "DROP")
        return StmtDrop;
    if (w == "ALTER")
        return StmtAlter;
    if (w == "BEGIN")
        return StmtBegin;
    if (w == "DECLARE")
        return StmtDeclare;
    return StmtUnknown;
}

std::vector<std::string> placeholderNames(const std::vector<Token> &t)
{
    std::vector<std::string> out;
    for (const Token &k : t)
        if (k.kind == Token::Bind &&
            std::find(out.begin(), out.end(), k.text) == out.end())
            out.push_back(k.text);
    return out;
}

std::vector<std::string> placeholderOccurrences(const std::vector<Token> &t)
{
    std::vector<std::string> out;
    for (const Token &k : t)
        if (k.kind == Token::Bind)
            out.push_back(k.text);
    return out;
}

} // namespace vnsim
