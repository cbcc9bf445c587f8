// The names of the store's own objects. SQLite compares names without
// regard to case, Oracle exactly: "emp" and EMP are two tables.
#include "engine/sql/sql.h"

#include <sqlite3.h>

namespace vnsim
{

namespace
{

// A lower-case letter is written ^x and ^ itself ^^, so that no two Oracle
// names meet under SQLite's case folding; names without either, the usual
// upper-case ones, stay as Oracle writes them.
std::string caseKept(const std::string &name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if ((c >= 'a' && c <= 'z') || c == '^')
            out += '^';
        out += c;
    }
    return out;
}

} // namespace

std::string storeName(const std::string &owner, const std::string &name)
{
    return caseKept(owner) + "." + caseKept(name);
}

std::pair<std::string, std::string> oracleName(const std::string &stored)
{
    std::string parts[2];
    int part = 0;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == '.' && part == 0) {
            part = 1;
            continue;
        }
        if (stored[i] == '^' && i + 1 < stored.size())
            ++i;
        parts[part] += stored[i];
    }
    return {parts[0], parts[1]};
}

bool needsStoreEncoding(const std::string &name)
{
    return caseKept(name) != name;
}

void registerStoreName(sqlite3 *db)
{
    sqlite3_create_function(
        db, "vn_store_name", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
        [](sqlite3_context *ctx, int, sqlite3_value **argv) {
            auto text = [](sqlite3_value *v) {
                const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
                return p ? std::string(p, size_t(sqlite3_value_bytes(v))) : std::string();
            };
            const std::string name = storeName(text(argv[0]), text(argv[1]));
            sqlite3_result_text(ctx, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
        },
        nullptr, nullptr);
}

} // namespace vnsim
