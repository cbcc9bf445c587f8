// UTL_RAW's functions as SQL functions (vn_utl_raw_<member>), so that SQL and
// the PL/SQL blocks that evaluate through it share one implementation. The
// package works on bytes: a VARCHAR2 argument where a RAW is expected is
// read as hex, as Oracle's implicit conversion does.
#include "engine/sql/sql.h"
#include "engine/types/values.h"

#include <algorithm>

namespace vnsim {

namespace {

using Args = std::vector<V>;

[[noreturn]] void valueError()
{
    throw oraError(6502);
}

std::string bytesOf(const V &v, FnHost &h)
{
    if (v.kind == ValueKind::Raw)
        return v.str;
    if (v.isNull())
        return {};
    return rawFromHex(toText(v, h)).str;
}

int64_t whole(const V &v)
{
    return toNumber(v).toInt64();
}

// Bytewise AND, OR or XOR; the longer operand's extra bytes pass unchanged.
template <typename Op>
V bitwise(const Args &a, FnHost &h, Op op)
{
    if (a[0].isNull() || a[1].isNull())
        return {};
    std::string x = bytesOf(a[0], h), y = bytesOf(a[1], h);
    if (x.size() < y.size())
        std::swap(x, y);
    for (size_t i = 0; i < y.size(); ++i)
        x[i] = char(op(static_cast<unsigned char>(x[i]), static_cast<unsigned char>(y[i])));
    return rawV(x);
}

// Code points of text in a character set; false for a set not handled.
bool decodeCharset(const std::string &bytes, const std::string &cs, std::vector<uint32_t> &out)
{
    if (cs == "AL32UTF8" || cs == "UTF8") {
        for (size_t i = 0; i < bytes.size();) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            int n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            uint32_t u = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
            for (int k = 1; k < n && i + size_t(k) < bytes.size(); ++k)
                u = (u << 6) | (static_cast<unsigned char>(bytes[i + size_t(k)]) & 0x3F);
            out.push_back(u);
            i += size_t(n);
        }
        return true;
    }
    if (cs == "WE8ISO8859P1" || cs == "US7ASCII") {
        for (unsigned char c : bytes)
            out.push_back(cs == "US7ASCII" && c > 0x7F ? '?' : c);
        return true;
    }
    return false;
}

bool encodeCharset(const std::vector<uint32_t> &text, const std::string &cs, std::string &out)
{
    if (cs == "AL32UTF8" || cs == "UTF8") {
        for (uint32_t u : text)
            appendUtf8(out, u);
        return true;
    }
    if (cs == "WE8ISO8859P1" || cs == "US7ASCII") {
        // A character the set lacks becomes its replacement character.
        const uint32_t top = cs == "US7ASCII" ? 0x7F : 0xFF;
        for (uint32_t u : text)
            out += char(u <= top ? u : '?');
        return true;
    }
    return false;
}

struct Member {
    const char *name;
    int minArgs, maxArgs;
    uint16_t ret;
    V (*fn)(FnHost &, const Args &);
};

const std::vector<Member> &members()
{
    static const std::vector<Member> m = {
        {"CAST_TO_RAW", 1, 1, type::Raw,
         [](FnHost &h, const Args &a) { return a[0].isNull() ? V() : rawV(toText(a[0], h)); }},
        {"CAST_TO_VARCHAR2", 1, 1, type::Varchar2,
         [](FnHost &h, const Args &a) { return textV(bytesOf(a[0], h)); }},
        {"LENGTH", 1, 1, type::Number,
         [](FnHost &h, const Args &a) {
             return a[0].isNull() ? V() : numberV(Decimal::fromInt(int64_t(bytesOf(a[0], h).size())));
         }},
        {"SUBSTR", 2, 3, type::Raw,
         [](FnHost &h, const Args &a) {
             if (a[0].isNull())
                 return V();
             std::string r = bytesOf(a[0], h);
             const int64_t n = int64_t(r.size());
             int64_t pos = a[1].isNull() ? 1 : whole(a[1]);
             // A negative position counts back from the end.
             if (pos < 0)
                 pos = n + pos + 1;
             if (pos < 1 || pos > n)
                 valueError();
             int64_t len = a.size() > 2 && !a[2].isNull() ? whole(a[2]) : n - pos + 1;
             if (len < 1 || len > n - pos + 1)
                 valueError();
             return rawV(r.substr(size_t(pos - 1), size_t(len)));
         }},
        {"CONCAT", 0, 12, type::Raw,
         [](FnHost &h, const Args &a) {
             std::string out;
             for (const V &v : a)
                 out += bytesOf(v, h);
             if (out.size() > 32767)
                 valueError();
             return rawV(out);
         }},
        {"BIT_AND", 2, 2, type::Raw,
         [](FnHost &h, const Args &a) { return bitwise(a, h, [](unsigned x, unsigned y) { return x & y; }); }},
        {"BIT_OR", 2, 2, type::Raw,
         [](FnHost &h, const Args &a) { return bitwise(a, h, [](unsigned x, unsigned y) { return x | y; }); }},
        {"BIT_XOR", 2, 2, type::Raw,
         [](FnHost &h, const Args &a) { return bitwise(a, h, [](unsigned x, unsigned y) { return x ^ y; }); }},
        {"BIT_COMPLEMENT", 1, 1, type::Raw,
         [](FnHost &h, const Args &a) {
             std::string r = bytesOf(a[0], h);
             for (char &c : r)
                 c = char(~static_cast<unsigned char>(c));
             return rawV(r);
         }},
        {"COMPARE", 2, 3, type::Number,
         [](FnHost &h, const Args &a) {
             // The shorter operand is padded on the right (with 00 unless
             // told): 0 when they match, else the first byte that differs.
             std::string x = bytesOf(a[0], h), y = bytesOf(a[1], h);
             std::string padWith = a.size() > 2 ? bytesOf(a[2], h) : std::string();
             const char pad = padWith.empty() ? '\0' : padWith[0];
             const size_t n = std::max(x.size(), y.size());
             x.resize(n, pad);
             y.resize(n, pad);
             for (size_t i = 0; i < n; ++i)
                 if (x[i] != y[i])
                     return numberV(Decimal::fromInt(int64_t(i + 1)));
             return numberV(Decimal::fromInt(0));
         }},
        {"REVERSE", 1, 1, type::Raw,
         [](FnHost &h, const Args &a) {
             std::string r = bytesOf(a[0], h);
             if (r.empty())
                 valueError();
             std::reverse(r.begin(), r.end());
             return rawV(r);
         }},
        {"COPIES", 2, 2, type::Raw,
         [](FnHost &h, const Args &a) {
             std::string r = bytesOf(a[0], h);
             int64_t n = a[1].isNull() ? 0 : whole(a[1]);
             if (r.empty() || n < 1 || int64_t(r.size()) * n > 32767)
                 valueError();
             std::string out;
             for (int64_t i = 0; i < n; ++i)
                 out += r;
             return rawV(out);
         }},
        {"CONVERT", 3, 3, type::Raw,
         [](FnHost &h, const Args &a) {
             std::string r = bytesOf(a[0], h);
             if (r.empty() || a[1].isNull() || a[2].isNull())
                 valueError();
             std::vector<uint32_t> text;
             std::string out;
             if (!decodeCharset(r, toText(a[2], h), text) || !encodeCharset(text, toText(a[1], h), out))
                 valueError();
             return rawV(out);
         }},
    };
    return m;
}

} // namespace

std::optional<UtlRawMember> utlRawMember(const std::string &name)
{
    for (const Member &m : members())
        if (name == m.name) {
            std::string fn = "vn_utl_raw_" + std::string(m.name);
            std::transform(fn.begin(), fn.end(), fn.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            return UtlRawMember{fn, m.minArgs, m.maxArgs, m.ret};
        }
    return std::nullopt;
}

void registerUtlRaw(sqlite3 *db, FnHost *host)
{
    struct Bound {
        const Member *member;
        FnHost *host;
    };
    for (const Member &m : members()) {
        auto member = utlRawMember(m.name);
        sqlite3_create_function_v2(
            db, member->sqlName.c_str(), -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, new Bound{&m, host},
            [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
                const Bound *b = static_cast<const Bound *>(sqlite3_user_data(ctx));
                try {
                    Args args;
                    for (int i = 0; i < argc; ++i)
                        args.push_back(fromSqlite(argv[i]));
                    toSqlite(ctx, b->member->fn(*b->host, args));
                } catch (const OraError &e) {
                    sqlite3_result_error(ctx, e.message.c_str(), -1);
                }
            },
            nullptr, nullptr, [](void *p) { delete static_cast<Bound *>(p); });
    }
}

} // namespace vnsim
