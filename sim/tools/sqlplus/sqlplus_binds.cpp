// The simulator's SQL*Plus: a statement run with the bind variables it
// names, held to what each VARIABLE declared. A block that gives a text
// variable more than its length, or a NUMBER variable text that is no
// number, fails as the assignment would: ORA-06502 at the line that wrote
// it, the block's work undone and the variables as they were.

#include "sqlplus/sqlplus.h"

#include "common/tooltext.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace vnsim::tools {

namespace {

// The savepoint a checked block's work is undone to.
const char *const kBindSavepoint = "SQLPLUS$BIND_CHECK";

size_t textCharacters(const std::string &s)
{
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The line of a block where placeholder `name` is first assigned (":name
// :="), else where it first stands; literals, quoted names and comments
// aside. 1 when it stands nowhere.
int bindWriteLine(const std::string &sql, const std::string &name)
{
    auto identifier = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
    };
    int line = 1, first = 0;
    for (size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        auto skipTo = [&](size_t end) {
            for (; i < end && i < sql.size(); ++i)
                line += sql[i] == '\n';
        };
        if (c == '\'' || c == '"') {
            const size_t close = sql.find(c, i + 1);
            skipTo(close == std::string::npos ? sql.size() : close + 1);
        } else if (sql.compare(i, 2, "--") == 0) {
            const size_t nl = sql.find('\n', i);
            skipTo(nl == std::string::npos ? sql.size() : nl);
        } else if (sql.compare(i, 2, "/*") == 0) {
            const size_t close = sql.find("*/", i + 2);
            skipTo(close == std::string::npos ? sql.size() : close + 2);
        } else if (c == ':' && i + 1 < sql.size() && identifier(sql[i + 1]) && !(i > 0 && identifier(sql[i - 1]))) {
            size_t e = i + 1;
            while (e < sql.size() && identifier(sql[e]))
                ++e;
            if (upper(sql.substr(i + 1, e - i - 1)) == name) {
                size_t k = e;
                while (k < sql.size() && std::isspace(static_cast<unsigned char>(sql[k])) && sql[k] != '\n')
                    ++k;
                if (sql.compare(k, 2, ":=") == 0)
                    return line;
                if (!first)
                    first = line;
            }
            i = e;
        } else {
            line += c == '\n';
            ++i;
        }
    }
    return first ? first : 1;
}

// The first of the binds, in the block's text order, that `pick` takes.
const TextBind *firstInText(const std::string &sql, const std::vector<TextBind> &binds,
                            bool (*pick)(const TextBind &))
{
    const TextBind *found = nullptr;
    size_t at = std::string::npos;
    const std::string u = upper(sql);
    for (const TextBind &b : binds) {
        if (!pick(b))
            continue;
        const size_t p = u.find(":" + b.name);
        if (!found || p < at) {
            found = &b;
            at = p;
        }
    }
    return found;
}

} // namespace

std::unique_ptr<Cursor> SqlPlus::executeBinding(const std::string &sql, std::vector<TextBind> &binds, bool block)
{
    if (binds.empty())
        return db_.execute(sql);
    bool checked = false;
    for (const TextBind &b : binds)
        checked = checked || b.number || textLimits_.count(b.name);
    if (!block || !checked)
        return db_.execute(sql, &binds);
    // The block's work is undone to a savepoint taken in the transaction
    // already open, or, when none is, by rolling back the one it opens.
    // A transaction that takes no savepoint (a read-only one) has no work
    // of the block's to undo.
    enum class Undo { Savepoint, Rollback, None } undo = transactionOpen_ ? Undo::Savepoint : Undo::Rollback;
    if (undo == Undo::Savepoint) {
        try {
            db_.run(std::string("SAVEPOINT ") + kBindSavepoint);
        } catch (const OraFailure &) {
            undo = Undo::None;
        }
    }
    auto refuse = [&](const TextBind &b, const char *why) -> OraFailure {
        // The block ends in error: its work goes, as the server undoes a
        // failed call's; a COMMIT in it has left nothing to undo.
        try {
            if (undo == Undo::Savepoint) {
                db_.run(std::string("ROLLBACK TO SAVEPOINT ") + kBindSavepoint);
            } else if (undo == Undo::Rollback) {
                db_.rollback();
                transactionOpen_ = false;
            }
        } catch (const OraFailure &) {
        }
        return OraFailure(6502, std::string("ORA-06502: PL/SQL: numeric or value error: ") + why +
                                    "\nORA-06512: at line " + std::to_string(bindWriteLine(sql, b.name)));
    };
    std::unique_ptr<Cursor> cur;
    try {
        cur = db_.execute(sql, &binds);
    } catch (const OraFailure &f) {
        // A NUMBER variable handed back text that is no number: the error
        // of the client's conversion alone, without the block's line.
        const bool conversion = f.code == 1722 && std::string(f.what()).find('\n') == std::string::npos;
        const TextBind *number = firstInText(sql, binds, [](const TextBind &b) { return b.number; });
        if (conversion && number)
            throw refuse(*number, "character to number conversion error");
        throw;
    }
    for (const TextBind &b : binds) {
        const auto limit = textLimits_.find(b.name);
        if (limit == textLimits_.end() || !b.value)
            continue;
        const size_t size = limit->second.chars ? textCharacters(*b.value) : b.value->size();
        if (b.cut || size > static_cast<size_t>(limit->second.length))
            throw refuse(b, "character string buffer too small");
    }
    return cur;
}

void SqlPlus::noteTransaction(const std::vector<std::string> &leading, const std::string &sql)
{
    const std::string verb = leading.empty() ? std::string() : leading[0];
    // DDL commits; COMMIT and a whole ROLLBACK end the transaction; a query
    // and ALTER SESSION leave it as it was. Anything else may open one.
    static const std::set<std::string> ending{"COMMIT",  "CREATE",   "DROP",  "TRUNCATE",  "GRANT",
                                              "REVOKE",  "RENAME",   "COMMENT", "ANALYZE", "AUDIT",
                                              "NOAUDIT", "PURGE",    "FLASHBACK", "ASSOCIATE", "DISASSOCIATE"};
    if (verb == "ROLLBACK") {
        if (std::find(leading.begin(), leading.end(), "TO") == leading.end())
            transactionOpen_ = false;
    } else if (verb == "SELECT" || verb == "WITH") {
        if (upper(sql).find("FOR UPDATE") != std::string::npos)
            transactionOpen_ = true;
    } else if (verb == "ALTER") {
        if (leading.size() < 2 || (leading[1] != "SESSION" && leading[1] != "SYSTEM"))
            transactionOpen_ = false;
    } else if (ending.count(verb)) {
        transactionOpen_ = false;
    } else {
        transactionOpen_ = true;
    }
}

} // namespace vnsim::tools
