#pragma once
// Token reading shared by the DDL runners: keywords, operators, names and
// the end of the statement, with Oracle's codes for what is missing.

#include "engine/sql/sql.h"

#include <string>
#include <utility>
#include <vector>

namespace vnsim
{

class DdlParser
{
public:
    virtual ~DdlParser() = default;

protected:
    DdlParser(Catalog &catalog, const std::vector<Token> &t, const std::string &text)
        : catalog_(catalog), t_(t), text_(text)
    {
    }

    // The error `code` at the current token (or throws it itself).
    virtual OraError errorAt(int code, const std::vector<std::string> &args) = 0;
    [[noreturn]] void fail(int code, const std::vector<std::string> &args = {})
    {
        throw errorAt(code, args);
    }
    // The error at token `at` (where the offending name starts).
    [[noreturn]] void failAt(size_t at, int code, const std::vector<std::string> &args = {})
    {
        p_ = at;
        fail(code, args);
    }

    const Token &cur() const { return tokenAt(t_, p_); }
    bool isKw(const char *w, size_t k = 0) const { return isKeyword(tokenAt(t_, p_ + k), w); }
    bool isOp(const char *o, size_t k = 0) const { return isOperator(tokenAt(t_, p_ + k), o); }
    bool acceptKw(const char *w) { return acceptIf(t_, p_, isKeyword, w); }
    bool acceptOp(const char *o) { return acceptIf(t_, p_, isOperator, o); }
    void expectKw(const char *w, int code = 905)
    {
        if (!acceptKw(w))
            fail(code);
    }
    void expectOp(const char *o)
    {
        if (!acceptOp(o))
            fail(std::string(o) == ")" ? 907 : std::string(o) == "(" ? 906 : 936);
    }
    std::string name()
    {
        if (cur().kind != Token::Ident && cur().kind != Token::QIdent)
            fail(cur().kind == Token::End ? 921 : 903);
        if (cur().text.size() > 30)
            fail(972);
        return t_[p_++].text;
    }
    // [owner.]name, the owner defaulting to the current schema.
    std::pair<std::string, std::string> qname()
    {
        std::string a = name();
        if (acceptOp("."))
            return {a, name()};
        return {catalog_.currentSchema(), a};
    }
    std::string raw(const Token &k) const { return text_.substr(k.pos, k.len); }
    void end()
    {
        if (cur().kind != Token::End) {
            if (isOp(";"))
                fail(911);
            fail(933);
        }
    }

    Catalog &catalog_;
    const std::vector<Token> &t_;
    const std::string &text_;
    size_t p_ = 0;
};

} // namespace vnsim
