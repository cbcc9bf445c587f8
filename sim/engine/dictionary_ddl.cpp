// Physical attribute clauses of DDL, recorded for the dictionary views.
#include "engine/dictionary.h"

#include "engine/internal.h"

#include <sqlite3.h>

#include <cstdio>
#include <map>

namespace vnsim {

namespace {

struct TokenCursor {
    const std::vector<Token> &t;
    size_t &p;
    bool kw(const char *w, size_t ahead = 0) const
    {
        return p + ahead < t.size() && t[p + ahead].kind == Token::Ident && t[p + ahead].text == w;
    }
    bool accept(const char *w)
    {
        if (!kw(w))
            return false;
        ++p;
        return true;
    }
    bool op(const char *o) const { return p < t.size() && t[p].kind == Token::Op && t[p].text == o; }
    [[noreturn]] void fail(int code) const
    {
        static const std::map<int, const char *> texts = {
            {906, "missing left parenthesis"},
            {2143, "invalid STORAGE option"},
            {2207, "invalid INITRANS option value"},
            {2209, "invalid MAXTRANS option value"},
            {2211, "invalid value for PCTFREE or PCTUSED"},
            {2216, "tablespace name expected"},
            {2226, "invalid MAXEXTENTS value (max allowed: 2147483645)"}};
        char code5[16];
        std::snprintf(code5, sizeof code5, "ORA-%05d: ", code);
        throw OraError(code, code5 + std::string(texts.at(code)), p < t.size() ? t[p].pos : 0);
    }
    // An integer with an optional K/M/G unit (sizes) or none (counts).
    int64_t number(bool size, int code)
    {
        if (p >= t.size() || t[p].kind != Token::Number)
            fail(code);
        auto d = Decimal::tryParse(t[p].text);
        if (!d || !d->isInteger() || d->isNegative())
            fail(code);
        int64_t v = d->toInt64();
        ++p;
        if (size) {
            if (accept("K"))
                v *= 1024;
            else if (accept("M"))
                v *= 1024 * 1024;
            else if (accept("G"))
                v *= int64_t(1024) * 1024 * 1024;
        }
        return v;
    }
    std::string name()
    {
        if (p >= t.size() || (t[p].kind != Token::Ident && t[p].kind != Token::QIdent))
            fail(2216);
        return t[p++].text;
    }
};

void set(sqlite3 *db, std::string &attrs, const std::string &key, const std::string &jsonValue)
{
    Db d(db);
    attrs = d.rows("SELECT json_set(?1, '$." + key + "', json(?2))", {attrs, jsonValue})[0][0];
}

std::string q(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

void parsePhysicalAttributes(const std::vector<Token> &t, size_t &p, std::string &attrs)
{
    if (attrs.empty())
        attrs = "{}";
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    struct Closer {
        sqlite3 *db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    TokenCursor c{t, p};
    auto put = [&](const std::string &key, const std::string &json) { set(db, attrs, key, json); };
    const int64_t blockSize = 8192;
    for (;;) {
        if (c.accept("TABLESPACE")) {
            put("tablespace", q(c.name()));
        } else if (c.accept("PCTFREE")) {
            int64_t v = c.number(false, 2211);
            if (v > 99)
                c.fail(2211);
            put("pct_free", std::to_string(v));
        } else if (c.accept("PCTUSED")) {
            int64_t v = c.number(false, 2211);
            if (v < 1 || v > 99)
                c.fail(2211);
            put("pct_used", std::to_string(v));
        } else if (c.accept("INITRANS")) {
            int64_t v = c.number(false, 2207);
            if (v < 1 || v > 255)
                c.fail(2207);
            put("ini_trans", std::to_string(v));
        } else if (c.accept("MAXTRANS")) {
            int64_t v = c.number(false, 2209);
            if (v < 1 || v > 255)
                c.fail(2209);
            put("max_trans", std::to_string(v));
        } else if (c.accept("STORAGE")) {
            if (!c.op("("))
                c.fail(906);
            ++p;
            bool any = false;
            while (!c.op(")")) {
                any = true;
                if (c.accept("INITIAL")) {
                    int64_t v = c.number(true, 2226);
                    put("initial", std::to_string((v + blockSize - 1) / blockSize * blockSize));
                } else if (c.accept("NEXT")) {
                    int64_t v = c.number(true, 2226);
                    put("next", std::to_string((v + blockSize - 1) / blockSize * blockSize));
                } else if (c.accept("MINEXTENTS")) {
                    int64_t v = c.number(false, 2226);
                    if (v < 1)
                        c.fail(2226);
                    put("minextents", std::to_string(v));
                } else if (c.accept("MAXEXTENTS")) {
                    put("maxextents", c.accept("UNLIMITED") ? "2147483645" : std::to_string(c.number(false, 2226)));
                } else if (c.accept("PCTINCREASE")) {
                    put("pctincrease", std::to_string(c.number(false, 2226)));
                } else if (c.accept("FREELISTS")) {
                    put("freelists", std::to_string(c.number(false, 2226)));
                } else if (c.accept("FREELIST")) {
                    if (!c.accept("GROUPS"))
                        c.fail(2143);
                    put("freelist_groups", std::to_string(c.number(false, 2226)));
                } else if (c.accept("BUFFER_POOL")) {
                    std::string pool = c.name();
                    if (pool != "KEEP" && pool != "RECYCLE" && pool != "DEFAULT")
                        c.fail(2143);
                    put("buffer_pool", q(pool));
                } else if (c.accept("OPTIMAL")) {
                    if (!c.accept("NULL"))
                        c.number(true, 2226);
                } else {
                    c.fail(2143); // invalid STORAGE option
                }
            }
            if (!any)
                c.fail(2143);
            ++p;
        } else if (c.accept("LOGGING")) {
            put("logging", "\"YES\"");
        } else if (c.accept("NOLOGGING")) {
            put("logging", "\"NO\"");
        } else if (c.accept("CACHE")) {
            put("cache", "\"Y\"");
        } else if (c.accept("NOCACHE")) {
            put("cache", "\"N\"");
        } else if (c.accept("COMPRESS")) {
            if (p < t.size() && t[p].kind == Token::Number)
                ++p; // index key compression prefix
            put("compression", "\"ENABLED\"");
        } else if (c.accept("NOCOMPRESS")) {
            put("compression", "\"DISABLED\"");
        } else if ((c.kw("ENABLE") || c.kw("DISABLE")) && c.kw("ROW", 1) && c.kw("MOVEMENT", 2)) {
            put("row_movement", c.kw("ENABLE") ? "\"ENABLED\"" : "\"DISABLED\"");
            p += 3;
        } else if (c.accept("PARALLEL")) {
            if (p < t.size() && t[p].kind == Token::Number)
                ++p;
        } else if (c.accept("NOPARALLEL") || c.accept("MONITORING") || c.accept("NOMONITORING")) {
        } else {
            return;
        }
    }
}

} // namespace vnsim
