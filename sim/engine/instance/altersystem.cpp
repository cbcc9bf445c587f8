// ALTER SYSTEM SET / SWITCH LOGFILE / CHECKPOINT and the redo log forms of
// ALTER DATABASE, refused as Oracle refuses them.
#include "engine/instance/instance.h"
#include "engine/instance/sysstate.h"

#include <algorithm>

namespace vnsim {

namespace {

// Groups a control file made with the default MAXLOGFILES can hold.
const int kMaxLogFiles = 16;

// Parses one ALTER SYSTEM or redo log ALTER DATABASE statement with a single cursor `p_` over the
// tokens. Each refusal is thrown as an OraError. Forms that name several groups or members check
// every item against a working copy first and change SystemState only after `end()` passes, so a
// refused item or stray trailing token leaves the log groups as they were.
class SystemStatement {
public:
    // Only references to the tokens and to the privilege check are kept, so both must outlive
    // `run()`; `runSystemStatement` meets this by using the object only for the one call.
    SystemStatement(InstanceImpl &inst, const std::vector<Token> &t, int version,
                    const std::function<bool(const std::string &)> &hasPrivilege)
        : inst_(inst), sys_(inst.system()), t_(t), version_(version), hasPrivilege_(hasPrivilege)
    {
    }

    // Returns false for statements it does not handle, so the caller can try other handlers, and
    // true once the change is made. Privileges are checked only after a form is recognised, so
    // unhandled ALTER SYSTEM or ALTER DATABASE forms are never refused here.
    bool run()
    {
        if (kw(0, "ALTER") && kw(1, "SYSTEM")) {
            if (kw(2, "SET")) {
                require("ALTER SYSTEM");
                p_ = 3;
                set();
                return true;
            }
            // Nothing may follow LOGFILE: `end()` raises ORA-00933 before the switch happens.
            if (kw(2, "SWITCH") && kw(3, "LOGFILE")) {
                require("ALTER SYSTEM");
                p_ = 4;
                end();
                sys_.switchLogfile();
                return true;
            }
            if (kw(2, "CHECKPOINT")) {
                require("ALTER SYSTEM");
                p_ = 3;
                // GLOBAL or LOCAL is accepted and skipped; the checkpoint is the same either way.
                if (kw(p_, "GLOBAL") || kw(p_, "LOCAL"))
                    ++p_;
                end();
                sys_.checkpoint();
                return true;
            }
            return false;
        }
        if (!(kw(0, "ALTER") && kw(1, "DATABASE")))
            return false;
        // An optional database name is skipped only when it is an identifier other than ADD or
        // DROP and ADD or DROP follows it. For example, in "ALTER DATABASE orcl ADD LOGFILE …" the
        // cursor moves past orcl.
        p_ = 2;
        // ALTER DATABASE [name] ...
        if (at(p_).kind == Token::Ident && !kw(p_, "ADD") && !kw(p_, "DROP") &&
            (kw(p_ + 1, "ADD") || kw(p_ + 1, "DROP")))
            ++p_;
        // Only ADD/DROP LOGFILE [MEMBER] is handled here; any other ALTER DATABASE form returns
        // false before the privilege check.
        if (!(kw(p_, "ADD") || kw(p_, "DROP")) || !kw(p_ + 1, "LOGFILE"))
            return false;
        require("ALTER DATABASE");
        const bool add = kw(p_, "ADD");
        p_ += 2;
        if (add && kw(p_, "MEMBER")) {
            ++p_;
            addMembers();
        } else if (add)
            addGroups();
        else if (kw(p_, "MEMBER")) {
            ++p_;
            dropMembers();
        } else
            dropGroups();
        return true;
    }

private:
    const Token &at(size_t i) const { return tokenAt(t_, i); }
    bool kw(size_t i, const char *w) const { return isKeyword(at(i), w); }
    bool op(size_t i, const char *o) const { return isOperator(at(i), o); }
    // The error's position is that of the token at the cursor when the failure is found.
    [[noreturn]] void fail(int code, const std::vector<std::string> &args = {}) const
    {
        throw oraError(code, args, at(p_).pos);
    }
    void require(const std::string &priv) const
    {
        if (!hasPrivilege_(priv))
            throw oraError(1031);
    }
    // Any token left after a complete form gives ORA-00933.
    void end() const
    {
        if (at(p_).kind != Token::End)
            fail(933);
    }
    // Takes the alias's first 8 characters in lower case, or "orcl" when the alias is empty. For
    // example, "ProdDB01x" gives "proddb01".
    std::string instanceName() const
    {
        std::string a = inst_.alias().substr(0, 8);
        for (char &c : a)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return a.empty() ? "orcl" : a;
    }
    // Accepts only a Number token made entirely of digits. "1.5" or "1e3" fail with ORA-02017
    // before conversion.
    int64_t integer()
    {
        if (at(p_).kind != Token::Number || at(p_).text.find_first_not_of("0123456789") != std::string::npos)
            fail(2017);
        return std::stoll(at(p_++).text);
    }
    // A file must be a string literal; anything else gives ORA-02236.
    std::string fileName()
    {
        if (at(p_).kind != Token::String)
            fail(2236);
        return at(p_++).text;
    }
    // A number with an optional K, M or G: bytes.
    std::optional<int64_t> size()
    {
        if (at(p_).kind != Token::Number)
            return std::nullopt;
        std::string text = at(p_++).text;
        // K, M or G joins the number only when it touches it. "10M" arrives as two adjacent tokens
        // and becomes "10M". In "10 M" the M is left at the cursor, where the caller meets it as
        // an unexpected token.
        if (at(p_).kind == Token::Ident && (kw(p_, "K") || kw(p_, "M") || kw(p_, "G")) &&
            at(p_).pos == at(p_ - 1).pos + at(p_ - 1).len)
            text += at(p_++).text;
        return parseParameterSize(text);
    }

    // Every member of a group as ORA-00312 records.
    std::vector<std::string> memberRecords(const LogGroup &g) const
    {
        std::vector<std::string> out;
        for (const LogMember &m : g.members)
            out.push_back(oraError(312, {std::to_string(g.group), std::to_string(g.thread), m.file}).message);
        return out;
    }
    [[noreturn]] void failGroup(int code, const LogGroup &g, const std::vector<std::string> &args) const
    {
        // Follows the error with one ORA-00312 record per member of the group.
        OraError e = oraError(code, args, at(p_).pos);
        e.extraRecords = memberRecords(g);
        throw e;
    }
    // Compares exact file strings across every group of every thread, so the same file written
    // with different case or path counts as different.
    bool fileUsed(const std::string &file) const
    {
        for (const LogGroup &g : sys_.logGroups())
            for (const LogMember &m : g.members)
                if (m.file == file)
                    return true;
        return false;
    }

    void set()
    {
        if (at(p_).kind != Token::Ident && at(p_).kind != Token::QIdent)
            fail(2065);
        // The name is lowered for lookup: SQL_TRACE is looked up as sql_trace, among the
        // parameters that exist in `version_`.
        std::string name = at(p_).text;
        for (char &c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const ParamDef *def = findParameter(name, version_);
        if (!def)
            fail(2065);
        ++p_;
        if (!op(p_, "="))
            fail(2065);
        ++p_;
        std::string value = parameterValue(*def);
        // By default the change goes to memory and, from 90000 on, to the spfile as well
        // (SCOPE=BOTH). SCOPE=MEMORY clears `spfile` and SCOPE=SPFILE clears `memory`. Before
        // 90000, SCOPE and SID do not match any branch and end in ORA-02065.
        bool deferred = false, memory = true, spfile = version_ >= 90000;
        while (at(p_).kind != Token::End) {
            // COMMENT and SID are parsed and discarded.
            if (kw(p_, "COMMENT") && op(p_ + 1, "=") && at(p_ + 2).kind == Token::String) {
                p_ += 3;
            } else if (kw(p_, "DEFERRED")) {
                deferred = true;
                ++p_;
            } else if (kw(p_, "SCOPE") && version_ >= 90000 && op(p_ + 1, "=")) {
                p_ += 2;
                if (kw(p_, "MEMORY"))
                    spfile = false;
                else if (kw(p_, "SPFILE"))
                    memory = false;
                else if (!kw(p_, "BOTH"))
                    fail(2065);
                ++p_;
            } else if (kw(p_, "SID") && version_ >= 90000 && op(p_ + 1, "=") &&
                       at(p_ + 2).kind == Token::String) {
                p_ += 3;
            } else
                fail(2065);
        }
        // A `sys` of "FALSE" refuses in-memory changes (ORA-02095), and "DEFERRED" demands the
        // DEFERRED keyword (ORA-02096). SCOPE=SPFILE skips both checks and the memory check.
        const std::string sys = def->sys;
        if (memory && sys == "FALSE")
            fail(2095);
        if (memory && sys == "DEFERRED" && !deferred)
            fail(2096);
        if (memory)
            checkMemory(name, value);
        inst_.system().setParameter(name, value, memory, spfile);
    }

    // The value as V$PARAMETER shows it, checked against the type.
    std::string parameterValue(const ParamDef &def)
    {
        // Collects a comma-separated list up to the first option keyword, joined with ", ".
        // Numbers pass through `size()`, so 64M is stored as 67108864.
        std::string value;
        const Token first = at(p_);
        while (at(p_).kind != Token::End && !kw(p_, "COMMENT") && !kw(p_, "DEFERRED") && !kw(p_, "SCOPE") &&
               !kw(p_, "SID")) {
            if (!value.empty()) {
                if (!op(p_, ","))
                    fail(2065);
                ++p_;
                value += ", ";
            }
            const Token &v = at(p_);
            if (v.kind == Token::Number) {
                if (auto b = size())
                    value += std::to_string(*b);
                else
                    fail(2017);
            } else if (v.kind == Token::String || v.kind == Token::Ident || v.kind == Token::QIdent) {
                value += v.text;
                ++p_;
            } else
                fail(2065);
        }
        if (value.empty())
            fail(2065);
        const std::string name = def.name;
        // Type 1 takes TRUE or FALSE in any case and stores it in upper case; any other value
        // gives ORA-00096 listing the two.
        if (def.type == 1) {
            std::string u = upperAscii(value);
            if (u != "TRUE" && u != "FALSE")
                fail(96, {value, name, "TRUE, FALSE"});
            return u;
        }
        // Types 3 and 6 need a number as the first token and a value that parses as a size as a
        // whole; otherwise ORA-02017.
        if (def.type == 3 || def.type == 6) {
            if (first.kind != Token::Number || !parseParameterSize(value))
                fail(2017);
            return value;
        }
        std::string allowed = def.allowed;
        if (!allowed.empty()) {
            std::string u = upperAscii(value);
            // Wrapping both sides in commas matches whole entries only. With allowed "TRUE,FALSE",
            // the value FA gives ",FA," and is not found.
            if (("," + allowed + ",").find("," + u + ",") == std::string::npos) {
                std::string list = allowed;
                // Turns "A,B,C" into "A, B, C" for the message; the step of 2 skips the ", " just
                // inserted.
                for (size_t i = 0; (i = list.find(',', i)) != std::string::npos; i += 2)
                    list.replace(i, 1, ", ");
                fail(96, {value, name, list});
            }
            return u;
        }
        return value;
    }

    // The pools and the buffer cache grow only within SGA_MAX_SIZE.
    void checkMemory(const std::string &name, const std::string &value)
    {
        static const char *const parts[] = {"shared_pool_size", "large_pool_size", "java_pool_size",
                                            "db_cache_size"};
        // Applies from 90000 on, and only to the four parts listed; every other parameter passes
        // unchecked.
        if (version_ < 90000 || std::find(std::begin(parts), std::end(parts), name) == std::end(parts))
            return;
        const int64_t max = sys_.bytes("sga_max_size", version_);
        // Log buffer plus fixed SGA plus the four parts, with the new value in place of the
        // current one. For example, with sga_max_size 200M, 1M + 1M fixed, the other three at 100M
        // and shared_pool_size set to 120M, the total is 222M. That exceeds 200M and raises
        // ORA-02097 followed by ORA-04033.
        int64_t total = sys_.bytes("log_buffer", version_) + fixedSgaBytes(version_);
        for (const char *p : parts)
            total += p == name ? parseParameterSize(value).value_or(0) : sys_.bytes(p, version_);
        if (total <= max)
            return;
        OraError e = oraError(2097, {}, at(p_).pos);
        e.extraRecords.push_back(oraError(name == "db_cache_size" ? 384 : 4033).message);
        throw e;
    }

    void addGroups()
    {
        // THREAD n applies to every group in the statement; without it each group goes to thread
        // 1.
        std::optional<int64_t> thread;
        if (kw(p_, "THREAD")) {
            ++p_;
            thread = integer();
        }
        std::vector<LogGroup> groups;
        // Holds the existing group numbers and, as the loop runs, those given earlier in this
        // statement, so duplicates within the statement raise ORA-01184 too.
        std::set<int> taken;
        for (const LogGroup &g : sys_.logGroups())
            taken.insert(g.group);
        std::set<std::string> files;
        for (;;) {
            LogGroup g;
            g.thread = int(thread.value_or(1));
            if (kw(p_, "GROUP")) {
                ++p_;
                g.group = int(integer());
                if (g.group < 1 || g.group > kMaxLogFiles)
                    fail(1185, {std::to_string(g.group)});
                if (taken.count(g.group))
                    fail(1184, {std::to_string(g.group)});
            } else {
                // Without GROUP, the lowest free number is taken. With 1, 2 and 4 in use, the
                // first unnumbered group gets 3 and the next gets 5. Past kMaxLogFiles the result
                // is ORA-01185.
                g.group = 1;
                while (taken.count(g.group))
                    ++g.group;
                if (g.group > kMaxLogFiles)
                    fail(1185, {std::to_string(g.group)});
            }
            taken.insert(g.group);
            if (op(p_, "(")) {
                ++p_;
                for (;;) {
                    g.members.push_back({fileName(), ""});
                    if (!op(p_, ","))
                        break;
                    ++p_;
                }
                if (!op(p_, ")"))
                    fail(907);
                ++p_;
            } else
                g.members.push_back({fileName(), ""});
            std::optional<int64_t> bytes;
            if (kw(p_, "SIZE")) {
                ++p_;
                bytes = size();
                if (!bytes)
                    fail(2017);
            }
            if (kw(p_, "REUSE"))
                ++p_;
            // A file already in any group, or named twice in this statement, gives ORA-01577.
            for (const LogMember &m : g.members)
                if (fileUsed(m.file) || !files.insert(m.file).second)
                    fail(1577, {m.file});
            // A group without SIZE is refused with ORA-00301, followed by ORA-17610, both naming
            // its first member.
            if (!bytes) {
                OraError e = oraError(301, {g.members.front().file}, at(p_).pos);
                e.extraRecords.push_back(oraError(17610, {g.members.front().file}).message);
                throw e;
            }
            // The minimum is 4 MiB from 100000 on and 100 KiB before, reported in 512-byte blocks.
            // SIZE 1M on 100000 reports 2048 against 8192.
            const int64_t minimum = version_ >= 100000 ? 4 << 20 : 100 << 10;
            if (*bytes < minimum)
                fail(336, {std::to_string(*bytes / 512), std::to_string(minimum / 512)});
            g.bytes = *bytes;
            groups.push_back(g);
            if (!op(p_, ","))
                break;
            ++p_;
        }
        // Groups are added only after the whole statement has parsed, so a refusal at any point
        // adds none.
        end();
        for (LogGroup &g : groups)
            sys_.addLogGroup(g);
    }

    // Each clause names one or more files, then TO GROUP n, and clauses are separated by commas.
    // The group must already exist (ORA-00359). Additions are applied only after `end()`.
    void addMembers()
    {
        std::vector<std::pair<std::string, int>> adds;
        std::set<std::string> files;
        for (;;) {
            std::vector<std::string> names;
            for (;;) {
                names.push_back(fileName());
                if (kw(p_, "REUSE"))
                    ++p_;
                if (!op(p_, ","))
                    break;
                ++p_;
            }
            if (!kw(p_, "TO") || !kw(p_ + 1, "GROUP"))
                fail(2236);
            p_ += 2;
            const int group = int(integer());
            bool found = false;
            for (const LogGroup &g : sys_.logGroups())
                found = found || g.group == group;
            if (!found)
                fail(359, {std::to_string(group)});
            for (const std::string &f : names) {
                if (fileUsed(f) || !files.insert(f).second)
                    fail(1577, {f});
                adds.emplace_back(f, group);
            }
            if (!op(p_, ","))
                break;
            ++p_;
        }
        end();
        for (const auto &[file, group] : adds)
            sys_.addLogMember(group, file);
    }

    // Works on a copy, so each later item sees the earlier drops. If thread 1 has three groups,
    // DROP GROUP 2, GROUP 3 passes the first, since the count of 3 includes the group itself, then
    // refuses the second, where the count is 2, with ORA-01567. A number named twice gives
    // ORA-00359 the second time.
    void dropGroups()
    {
        std::vector<int> drops;
        std::vector<LogGroup> groups = sys_.logGroups();
        for (;;) {
            if (!kw(p_, "GROUP"))
                fail(2236);
            ++p_;
            const int n = int(integer());
            auto it = std::find_if(groups.begin(), groups.end(), [&](const LogGroup &g) { return g.group == n; });
            if (it == groups.end())
                fail(359, {std::to_string(n)});
            const LogGroup g = *it;
            const std::string group = std::to_string(g.group), thread = std::to_string(g.thread);
            // The CURRENT group (ORA-01623) and an ACTIVE one (ORA-01624) cannot be dropped. Each
            // error lists the group's members.
            if (g.status == "CURRENT")
                failGroup(1623, g, {group, instanceName(), thread});
            if (g.status == "ACTIVE")
                failGroup(1624, g, {group, instanceName(), thread});
            const auto left = std::count_if(groups.begin(), groups.end(),
                                            [&](const LogGroup &o) { return o.thread == g.thread; });
            if (left <= 2)
                failGroup(1567, g, {group, instanceName(), thread});
            groups.erase(it);
            drops.push_back(n);
            if (!op(p_, ","))
                break;
            ++p_;
        }
        end();
        for (int n : drops)
            sys_.dropLogGroup(n);
    }

    // Members are removed from a copy in turn. Naming both members of a two-member group therefore
    // refuses the second with ORA-00361, and naming a file twice gives ORA-01516 the second time.
    // Files are dropped only after `end()`.
    void dropMembers()
    {
        std::vector<std::string> drops;
        std::vector<LogGroup> groups = sys_.logGroups();
        for (;;) {
            const std::string file = fileName();
            LogGroup *owner = nullptr;
            // If one file string appears in several groups, the last group scanned is taken as its
            // owner.
            for (LogGroup &g : groups)
                for (const LogMember &m : g.members)
                    if (m.file == file)
                        owner = &g;
            if (!owner)
                fail(1516, {file});
            if (owner->members.size() <= 1)
                fail(361, {file, std::to_string(owner->group)});
            // A member of the CURRENT group cannot be dropped while that group is current
            // (ORA-01609).
            if (owner->status == "CURRENT")
                failGroup(1609, *owner, {std::to_string(owner->group), std::to_string(owner->thread)});
            owner->members.erase(std::remove_if(owner->members.begin(), owner->members.end(),
                                                [&](const LogMember &m) { return m.file == file; }),
                                 owner->members.end());
            drops.push_back(file);
            if (!op(p_, ","))
                break;
            ++p_;
        }
        end();
        for (const std::string &f : drops)
            sys_.dropLogMember(f);
    }

    InstanceImpl &inst_;
    SystemState &sys_;
    const std::vector<Token> &t_;
    int version_;
    const std::function<bool(const std::string &)> &hasPrivilege_;
    // Index of the token being read. It only moves forward, and `fail()` reports its position.
    size_t p_ = 0;
};

} // namespace

// Parses and applies one statement with a fresh parser. The result is false when the statement is
// not one of these forms.
bool runSystemStatement(InstanceImpl &inst, const std::vector<Token> &t, int version,
                        const std::function<bool(const std::string &)> &hasPrivilege)
{
    return SystemStatement(inst, t, version, hasPrivilege).run();
}

} // namespace vnsim
