// DBMS_REFRESH over the refresh groups the catalogue keeps (vn$refresh and
// vn$refresh_children, shown by ALL_REFRESH and ALL_REFRESH_CHILDREN). Each
// procedure commits, as the package's do.
#include "engine/txn/packages.h"

#include "engine/catalog/ddl_storage.h"
#include "engine/sql/lobfunctions.h"
#include "engine/types/datetime.h"

#include <algorithm>

namespace vnsim {

namespace {

using CallArg = PlsqlHost::CallArg;

// [owner.]name as the package reads it: upper case unless quoted.
std::pair<std::string, std::string> objectName(const std::string &text, const std::string &schema)
{
    std::vector<Token> t;
    try {
        t = lex(text);
    } catch (const OraError &) {
        t.clear();
    }
    auto isName = [&](size_t i) {
        return i < t.size() && (t[i].kind == Token::Ident || t[i].kind == Token::QIdent);
    };
    if (isName(0) && t.size() == 2)
        return {schema, t[0].text};
    if (isName(0) && t.size() == 4 && t[1].kind == Token::Op && t[1].text == "." && isName(2))
        return {t[0].text, t[2].text};
    throw OraError(6550, "ORA-06550: line 1, column 1:\nPLS-00103: Encountered the symbol \"" + text + "\"");
}

class DbmsRefresh {
public:
    DbmsRefresh(SessionImpl &s, const std::string &sub, std::vector<CallArg> &args)
        : s_(s), d_(s.db()), sub_(sub), args_(args)
    {
    }

    void run()
    {
        static const std::map<std::string, std::vector<const char *>> params = {
            {"MAKE",
             {"NAME", "LIST", "NEXT_DATE", "INTERVAL", "IMPLICIT_DESTROY", "LAX", "JOB", "ROLLBACK_SEG",
              "PUSH_DEFERRED_RPC", "REFRESH_AFTER_ERRORS", "PURGE_OPTION", "PARALLELISM", "HEAP_SIZE"}},
            {"ADD", {"NAME", "LIST", "LAX"}},
            {"SUBTRACT", {"NAME", "LIST", "LAX"}},
            {"CHANGE",
             {"NAME", "NEXT_DATE", "INTERVAL", "IMPLICIT_DESTROY", "ROLLBACK_SEG", "PUSH_DEFERRED_RPC",
              "REFRESH_AFTER_ERRORS", "PURGE_OPTION", "PARALLELISM", "HEAP_SIZE"}},
            {"REFRESH", {"NAME"}},
            {"DESTROY", {"NAME"}}};
        static const std::map<std::string, size_t> required = {{"MAKE", 4}, {"ADD", 2}, {"SUBTRACT", 2},
                                                               {"CHANGE", 1}, {"REFRESH", 1}, {"DESTROY", 1}};
        auto it = params.find(sub_);
        if (it == params.end())
            throw OraError(6550, "PLS-00302: component '" + sub_ + "' must be declared");
        bind(it->second, required.at(sub_));
        const Value *nameArg = slot("NAME");
        if (!nameArg || nameArg->isNull())
            throw oraError(23404, {s_.schema(), ""});
        std::tie(owner_, group_) = objectName(nameArg->text, s_.schema());
        if (owner_ != s_.user())
            s_.requirePrivilege(s_.version() >= 80100 ? "ALTER ANY MATERIALIZED VIEW" : "ALTER ANY SNAPSHOT");
        if (sub_ == "REFRESH") {
            std::string list;
            s_.ddl([&] {
                requireGroup();
                for (auto &m : members())
                    list += (list.empty() ? "" : ",") + quoteIdent(m.first) + "." + quoteIdent(m.second);
                if (!list.empty())
                    refreshMaterializedViews(s_.db(), s_.schema(), list);
            });
            return;
        }
        s_.ddl([&] {
            if (sub_ == "MAKE")
                make();
            else if (sub_ == "ADD")
                add(flag("LAX", false));
            else if (sub_ == "SUBTRACT")
                subtract(flag("LAX", false));
            else if (sub_ == "CHANGE")
                change();
            else
                destroy();
        });
    }

private:
    void bind(const std::vector<const char *> &names, size_t required)
    {
        // The member list may come as an index-by table (TAB).
        for (auto &[n, a] : packageArguments(sub_, args_, names, required, {{"TAB", "LIST"}}))
            byName_[n] = &a->value;
    }
    const Value *slot(const std::string &n) const
    {
        auto f = byName_.find(n);
        return f == byName_.end() ? nullptr : f->second;
    }
    bool flag(const std::string &n, bool dflt) const
    {
        const Value *v = slot(n);
        if (!v || v->isNull())
            return dflt;
        return v->text != "0";
    }
    std::string yn(const std::string &n, bool dflt) const { return flag(n, dflt) ? "Y" : "N"; }
    // The interval is evaluated when it is given, as the job that refreshes
    // the group will: it must be an expression giving a time after now.
    void checkInterval(const Value *v)
    {
        if (!v || v->isNull())
            return;
        std::string text = v->text;
        text.erase(0, text.find_first_not_of(" \t\r\n"));
        text.erase(text.find_last_not_of(" \t\r\n") + 1);
        if (text.empty() || upperAscii(text) == "NULL")
            return;
        auto st =
            s_.prepare("SELECT CASE WHEN (" + text + ") > SYSDATE THEN 1 ELSE 0 END FROM dual");
        st->execute({});
        std::vector<Value> row;
        if (!st->fetch(row) || row[0].text != "1")
            throw oraError(23420);
    }
    // A DATE argument as the catalogue stores it; NULL as "".
    std::string dateText(const Value *v)
    {
        if (!v || v->isNull())
            return {};
        if (v->kind == ValueKind::Date || v->kind == ValueKind::Timestamp)
            return formatDate(v->date, "YYYY-MM-DD HH24:MI:SS");
        Value copy = *v;
        auto st = s_.prepare("SELECT TO_CHAR(TO_DATE(:d), 'YYYY-MM-DD HH24:MI:SS') FROM dual");
        std::vector<Value *> ptrs{&copy};
        st->execute(ptrs);
        std::vector<Value> row;
        return st->fetch(row) ? row[0].text : std::string();
    }
    std::vector<std::pair<std::string, std::string>> listed()
    {
        std::vector<std::string> items;
        const Value *v = slot("LIST");
        if (v && v->kind == ValueKind::Table) {
            for (auto &[k, e] : v->tableElements())
                if (!e.isNull())
                    items.push_back(e.text);
        } else if (v && !v->isNull()) {
            const std::string &list = v->text;
            for (size_t a = 0; a <= list.size();) {
                size_t c = list.find(',', a);
                items.push_back(list.substr(a, c == std::string::npos ? std::string::npos : c - a));
                a = c == std::string::npos ? list.size() + 1 : c + 1;
            }
        }
        std::vector<std::pair<std::string, std::string>> out;
        for (std::string &i : items) {
            size_t b = i.find_first_not_of(" \t\r\n"), e = i.find_last_not_of(" \t\r\n");
            if (b == std::string::npos)
                continue;
            out.push_back(objectName(i.substr(b, e - b + 1), s_.schema()));
        }
        return out;
    }
    bool groupExists() const
    {
        return !d_.rows("SELECT 1 FROM \"vn$refresh\" WHERE owner = ?1 AND name = ?2", {owner_, group_}).empty();
    }
    void requireGroup() const
    {
        if (!groupExists())
            throw oraError(23404, {owner_, group_});
    }
    std::vector<std::pair<std::string, std::string>> members() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (auto &r : d_.rows("SELECT owner, name FROM \"vn$refresh_children\" WHERE rowner = ?1 AND rname = ?2 "
                               "ORDER BY owner, name",
                               {owner_, group_}))
            out.emplace_back(r[0], r[1]);
        return out;
    }
    // A group that destroys itself when empty goes with its last member.
    void dropIfEmpty(const std::string &owner, const std::string &name)
    {
        d_.rows("DELETE FROM \"vn$refresh\" WHERE owner = ?1 AND name = ?2 AND implicit_destroy = 'Y' AND NOT "
                "EXISTS (SELECT 1 FROM \"vn$refresh_children\" WHERE rowner = ?1 AND rname = ?2)",
                {owner, name});
    }
    void addMembers(bool lax)
    {
        for (auto &[o, n] : listed()) {
            if (d_.rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'MATERIALIZED VIEW'",
                        {o, n})
                    .empty())
                throw oraError(23401, {o, n});
            if (o != s_.user())
                s_.requirePrivilege(s_.version() >= 80100 ? "ALTER ANY MATERIALIZED VIEW" : "ALTER ANY SNAPSHOT");
            auto in = d_.rows("SELECT rowner, rname FROM \"vn$refresh_children\" WHERE owner = ?1 AND name = ?2",
                              {o, n});
            if (!in.empty()) {
                if (in[0][0] == owner_ && in[0][1] == group_)
                    continue;
                if (!lax)
                    throw oraError(23410, {o, n});
                d_.rows("DELETE FROM \"vn$refresh_children\" WHERE owner = ?1 AND name = ?2", {o, n});
                dropIfEmpty(in[0][0], in[0][1]);
            }
            d_.rows("INSERT INTO \"vn$refresh_children\" VALUES (?1, ?2, 'SNAPSHOT', ?3, ?4)", {o, n, owner_, group_});
        }
    }
    void make()
    {
        if (groupExists())
            throw oraError(23403, {owner_, group_});
        if (d_.rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 0", {owner_}).empty())
            throw oraError(1435);
        const Value *rbs = slot("ROLLBACK_SEG");
        std::string rollback = rbs && !rbs->isNull() ? upperAscii(rbs->text) : "";
        if (!rollback.empty())
            checkRollbackSegmentUsable(s_.db(), rollback);
        const Value *interval = slot("INTERVAL");
        checkInterval(interval);
        const Value *job = slot("JOB");
        d_.rows("INSERT INTO \"vn$refresh\" VALUES (?1, ?2, (SELECT coalesce(max(refgroup), 0) + 1 FROM "
                "\"vn$refresh\"), ?3, ?4, ?5, NULLIF(?6, ''), ?7, NULLIF(?8, ''), ?9, 'N')",
                {owner_, group_, yn("IMPLICIT_DESTROY", false), yn("PUSH_DEFERRED_RPC", true),
                 yn("REFRESH_AFTER_ERRORS", false), rollback, job && !job->isNull() ? job->text : "0",
                 dateText(slot("NEXT_DATE")), interval && !interval->isNull() ? interval->text : "null"});
        addMembers(flag("LAX", false));
    }
    void add(bool lax)
    {
        requireGroup();
        addMembers(lax);
    }
    void subtract(bool lax)
    {
        requireGroup();
        for (auto &[o, n] : listed()) {
            auto in = d_.rows("SELECT 1 FROM \"vn$refresh_children\" WHERE owner = ?1 AND name = ?2 AND rowner = ?3 "
                              "AND rname = ?4",
                              {o, n, owner_, group_});
            if (in.empty()) {
                if (lax)
                    continue;
                throw oraError(23411, {o, n, owner_, group_});
            }
            d_.rows("DELETE FROM \"vn$refresh_children\" WHERE owner = ?1 AND name = ?2", {o, n});
        }
        dropIfEmpty(owner_, group_);
    }
    void change()
    {
        requireGroup();
        // Checked before anything changes: a bad interval leaves the group
        // as it was.
        checkInterval(slot("INTERVAL"));
        auto set = [&](const char *col, const std::string &v) {
            d_.rows(std::string("UPDATE \"vn$refresh\" SET ") + col + " = ?3 WHERE owner = ?1 AND name = ?2",
                    {owner_, group_, v});
        };
        if (const Value *v = slot("NEXT_DATE"); v && !v->isNull())
            set("next_date", dateText(v));
        if (const Value *v = slot("INTERVAL"); v && !v->isNull())
            set("interval", v->text);
        if (const Value *v = slot("IMPLICIT_DESTROY"); v && !v->isNull())
            set("implicit_destroy", yn("IMPLICIT_DESTROY", false));
        if (const Value *v = slot("ROLLBACK_SEG"); v && !v->isNull()) {
            checkRollbackSegmentUsable(s_.db(), upperAscii(v->text));
            set("rollback_seg", upperAscii(v->text));
        }
        if (const Value *v = slot("PUSH_DEFERRED_RPC"); v && !v->isNull())
            set("push_deferred_rpc", yn("PUSH_DEFERRED_RPC", true));
        if (const Value *v = slot("REFRESH_AFTER_ERRORS"); v && !v->isNull())
            set("refresh_after_errors", yn("REFRESH_AFTER_ERRORS", false));
    }
    void destroy()
    {
        requireGroup();
        d_.rows("DELETE FROM \"vn$refresh_children\" WHERE rowner = ?1 AND rname = ?2", {owner_, group_});
        d_.rows("DELETE FROM \"vn$refresh\" WHERE owner = ?1 AND name = ?2", {owner_, group_});
    }

    SessionImpl &s_;
    mutable Db d_;
    std::string sub_;
    std::vector<CallArg> &args_;
    std::map<std::string, const Value *> byName_;
    std::string owner_, group_;
};

} // namespace

void wrongArguments(const std::string &sub)
{
    throw OraError(6550, "PLS-00306: wrong number or types of arguments in call to '" + sub + "'");
}

std::map<std::string, PlsqlHost::CallArg *> packageArguments(const std::string &sub,
                                                             std::vector<PlsqlHost::CallArg> &args,
                                                             const std::vector<const char *> &names, size_t required,
                                                             const std::map<std::string, std::string> &alias)
{
    std::map<std::string, PlsqlHost::CallArg *> byName;
    size_t pos = 0;
    for (PlsqlHost::CallArg &a : args) {
        std::string n = a.name;
        if (n.empty()) {
            if (pos >= names.size())
                wrongArguments(sub);
            n = names[pos++];
        }
        auto renamed = alias.find(n);
        if (renamed != alias.end())
            n = renamed->second;
        if (std::find_if(names.begin(), names.end(), [&](const char *k) { return n == k; }) == names.end() ||
            byName.count(n))
            wrongArguments(sub);
        byName[n] = &a;
    }
    for (size_t i = 0; i < required; ++i)
        if (!byName.count(names[i]))
            wrongArguments(sub);
    return byName;
}

void callDbmsRefresh(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args)
{
    DbmsRefresh(s, sub, args).run();
}

std::vector<std::string> withoutSysOwner(const std::vector<std::string> &name)
{
    if (name.size() == 3 && name[0] == "SYS" && (name[1].rfind("DBMS_", 0) == 0 || name[1].rfind("UTL_", 0) == 0))
        return {name[1], name[2]};
    return name;
}

bool isSessionPackageCall(const std::vector<std::string> &full)
{
    std::vector<std::string> name = withoutSysOwner(full);
    if (name.size() != 2)
        return false;
    if (name[0] == "DBMS_REFRESH" || name[0] == "DBMS_JOB" || isDbmsLockCall(name) || isDbmsDebugCall(name) ||
        isTraceSwitchCall(full))
        return true;
    // DBMS_LOB's pure functions run in SQL, where the expression they stand
    // in goes.
    return name[0] == "DBMS_LOB" && !lobSqlFunction(name[1]);
}

void callSessionPackage(SessionImpl &s, const std::vector<std::string> &full, std::vector<PlsqlHost::CallArg> &args,
                        bool function, Value *result)
{
    std::vector<std::string> name = withoutSysOwner(full);
    if (name[0] == "DBMS_LOB") {
        callDbmsLob(s, name[1], args, function, result);
        return;
    }
    if (name[0] == "DBMS_LOCK") {
        callDbmsLock(s, name[1], args, function);
        return;
    }
    if (name[0] == "DBMS_DEBUG") {
        callDbmsDebug(s, name[1], args, function, result);
        return;
    }
    if (isTraceSwitchCall(full)) {
        callTraceSwitch(s, full, args, function);
        return;
    }
    if (function)
        wrongArguments(name[1]);
    if (name[0] == "DBMS_JOB")
        callDbmsJob(s, name[1], args);
    else
        callDbmsRefresh(s, name[1], args);
}

} // namespace vnsim
