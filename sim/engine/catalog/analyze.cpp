// ANALYZE TABLE | INDEX | CLUSTER and the DBMS_STATS procedures over the
// statistics of statistics.cpp.
#include "engine/catalog/indexing.h"

#include "engine/instance/instance.h"
#include "engine/types/numtext.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <set>

namespace vnsim
{

namespace
{

struct Target {
    std::string owner, name, type; // type TABLE, INDEX, CLUSTER
};

// The object as the user may analyze it: missing or invisible objects raise
// the kind's "does not exist" code, visible ones of another schema need
// ANALYZE ANY.
void checkTarget(StatsHost &host, Target &o, size_t at, const std::vector<Token> &t)
{
    Db d(host.statsDb());
    unsigned pos = t[at].pos;
    auto kind = d.rows(
        "SELECT type, table_name FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN "
        "('TABLE', 'VIEW', 'INDEX', 'CLUSTER') ORDER BY type = ?3 DESC",
        {o.owner, o.name, o.type});
    auto missing = [&]() {
        if (o.type == "INDEX")
            return OraError(1418, "ORA-01418: specified index does not exist", pos);
        if (o.type == "CLUSTER")
            return oraError(943, {}, pos);
        return oraError(942, {}, pos);
    };
    bool found =
        !kind.empty() && (kind[0][0] == o.type || (o.type == "TABLE" && kind[0][0] == "VIEW"));
    if (!found)
        throw missing();
    std::string visibleName = o.type == "INDEX" ? kind[0][1] : o.name;
    std::string visibleType = o.type == "INDEX" ? "TABLE" : kind[0][0];
    if (o.owner != host.statsUser()) {
        if (!host.statsVisible(o.owner, visibleName, visibleType))
            throw missing();
        if (!host.statsPrivilege("ANALYZE ANY"))
            throw oraError(1031);
    }
    if (kind[0][0] == "VIEW")
        throw oraError(1702, {}, pos);
}

// The tables an ANALYZE of the target covers (a cluster: its tables).
std::vector<std::string> tablesOf(Db &d, const Target &o)
{
    if (o.type == "TABLE")
        return {o.name};
    std::vector<std::string> out;
    if (o.type == "CLUSTER")
        for (auto &r :
             d.rows("SELECT name FROM \"vn$objects\" WHERE type = 'TABLE' AND owner = ?1 AND "
                    "json_extract(attrs, '$.cluster') = ?2 ORDER BY name",
                    {o.owner, o.name}))
            out.push_back(r[0]);
    return out;
}

class Analyze
{
public:
    Analyze(StatsHost &host, const std::vector<Token> &t, size_t p) : host_(host), t_(t), p_(p) {}

    void run()
    {
        Target o;
        if (acceptKw("TABLE"))
            o.type = "TABLE";
        else if (acceptKw("INDEX"))
            o.type = "INDEX";
        else if (acceptKw("CLUSTER"))
            o.type = "CLUSTER";
        else
            fail(1490);
        size_t at = p_;
        o.name = name(o.type == "TABLE" ? 903 : o.type == "INDEX" ? 953 : 941);
        o.owner = host_.statsSchema();
        if (acceptOp(".")) {
            o.owner = o.name;
            o.name = name(903);
        }
        if (isKw("PARTITION") || isKw("SUBPARTITION")) {
            partSub_ = isKw("SUBPARTITION");
            partAt_ = p_;
            ++p_;
            if (!acceptOp("("))
                fail(906);
            partName_ = name(903);
            if (!acceptOp(")"))
                fail(907);
        }
        if (acceptKw("COMPUTE") || acceptKw("ESTIMATE")) {
            bool estimate = t_[p_ - 1].text == "ESTIMATE";
            acceptKw("SYSTEM");
            expectKw("STATISTICS");
            StatsRequest r;
            bool anyFor = false, forTable = false, forColumns = false, forIndexes = false;
            while (acceptKw("FOR")) {
                anyFor = true;
                if (acceptKw("TABLE")) {
                    forTable = true;
                    continue;
                }
                acceptKw("ALL");
                acceptKw("INDEXED");
                acceptKw("LOCAL");
                if (acceptKw("INDEXES")) {
                    forIndexes = true;
                    continue;
                }
                expectKw("COLUMNS");
                forColumns = true;
                while (!atEnd() && !isKw("FOR") && !isKw("SAMPLE"))
                    ++p_;
            }
            if (estimate) {
                r.sampleRows = 1064; // Oracle's default sample
                if (acceptKw("SAMPLE")) {
                    if (cur().kind != Token::Number)
                        fail(1493);
                    double n = parseDouble(t_[p_++].text).value_or(0);
                    if (acceptKw("PERCENT")) {
                        if (n <= 0 || n > 100)
                            fail(1493);
                        r.sampleRows = -1;
                        r.samplePercent = n;
                    } else {
                        expectKw("ROWS");
                        if (n < 1)
                            fail(1493);
                        r.sampleRows = int64_t(n);
                    }
                }
            }
            end();
            r.analyze = true;
            r.columns = !anyFor || forColumns;
            r.indexes = !anyFor || forIndexes;
            bool table = !anyFor || forTable || forColumns;
            host_.statsDdl([&] {
                checkTarget(host_, o, at, t_);
                Db d(host_.statsDb());
                refuseLocked(d, o);
                if (partName_) {
                    gatherPartitionStats(host_.statsDb(), partitioned(o), o.owner, tableOf(o),
                                         *partName_, partSub_, r);
                    return;
                }
                if (o.type == "INDEX") {
                    gatherIndexStats(host_.statsDb(), o.owner, o.name, r);
                    return;
                }
                for (const std::string &tb : tablesOf(d, o)) {
                    if (table) {
                        gatherTableStats(host_.statsDb(), o.owner, tb, r);
                    } else if (r.indexes) {
                        for (auto &i : d.rows(
                                 "SELECT owner, name FROM \"vn$objects\" WHERE type = 'INDEX' AND " +
                                     indexTableOwnerSql() + " = ?1 AND table_name = ?2",
                                 {o.owner, tb}))
                            gatherIndexStats(host_.statsDb(), i[0], i[1], r);
                    }
                }
            });
            return;
        }
        if (acceptKw("DELETE")) {
            acceptKw("SYSTEM");
            expectKw("STATISTICS");
            end();
            host_.statsDdl([&] {
                checkTarget(host_, o, at, t_);
                Db d(host_.statsDb());
                refuseLocked(d, o);
                if (partName_) {
                    deletePartitionStats(host_.statsDb(), partitioned(o), *partName_, partSub_);
                    return;
                }
                if (o.type == "INDEX")
                    deleteIndexStats(host_.statsDb(), o.owner, o.name);
                for (const std::string &tb : tablesOf(d, o))
                    deleteTableStats(host_.statsDb(), o.owner, tb, true, true);
            });
            return;
        }
        if (acceptKw("VALIDATE")) {
            if (acceptKw("REF")) {
                expectKw("UPDATE");
                if (acceptKw("SET")) {
                    expectKw("DANGLING");
                    expectKw("TO");
                    expectKw("NULL");
                }
            } else {
                expectKw("STRUCTURE");
                if (acceptKw("CASCADE"))
                    if (!acceptKw("FAST"))
                        acceptKw("COMPLETE");
                if (acceptKw("INTO"))
                    qualified(903);
                if (!acceptKw("ONLINE"))
                    acceptKw("OFFLINE");
            }
            end();
            host_.statsDdl([&] {
                checkTarget(host_, o, at, t_);
                // A table partition's structure holds as its table's does; an
                // index partition's figures are its own entries'.
                if (partName_)
                    partitioned(o);
                if (o.type == "INDEX")
                    validateIndexStructure(host_.statsDb(), host_.statsInstance(), host_.statsSid(), o.owner,
                                           o.name, partName_.value_or(""), partSub_);
            });
            return;
        }
        if (acceptKw("LIST")) {
            expectKw("CHAINED");
            expectKw("ROWS");
            Target into{host_.statsSchema(), "CHAINED_ROWS", "TABLE"};
            size_t intoAt = p_;
            if (acceptKw("INTO")) {
                intoAt = p_;
                auto [owner, n] = qualified(903);
                into.owner = owner;
                into.name = n;
            }
            end();
            host_.statsDdl([&] {
                checkTarget(host_, o, at, t_);
                if (partName_)
                    partitioned(o);
                // No row is ever chained here: the list stays empty, but it
                // must exist and be a table the user can insert into.
                try {
                    checkTarget(host_, into, intoAt, t_);
                } catch (const OraError &e) {
                    if (e.code == 942 || e.code == 1702)
                        throw oraError(1495, {}, t_[intoAt].pos);
                    throw;
                }
            });
            return;
        }
        fail(1490);
    }

private:
    const Token &cur() const { return t_[std::min(p_, t_.size() - 1)]; }
    bool atEnd() const { return cur().kind == Token::End; }
    bool isKw(const char *w) const { return isKeyword(cur(), w); }
    bool acceptKw(const char *w) { return acceptIf(t_, p_, isKeyword, w); }
    bool acceptOp(const char *o) { return acceptIf(t_, p_, isOperator, o); }
    [[noreturn]] void fail(int code) { throw oraError(code, {}, cur().pos); }
    void expectKw(const char *w)
    {
        if (!acceptKw(w))
            fail(atEnd() ? 1490 : 905);
    }
    std::string name(int code)
    {
        if (cur().kind != Token::Ident && cur().kind != Token::QIdent)
            fail(code);
        if (cur().text.size() > 30)
            fail(972);
        return t_[p_++].text;
    }
    std::pair<std::string, std::string> qualified(int code)
    {
        std::string a = name(code);
        if (acceptOp("."))
            return {a, name(code)};
        return {host_.statsSchema(), a};
    }
    void end()
    {
        if (!atEnd())
            fail(cur().kind == Token::Op && cur().text == ";" ? 911 : 933);
    }
    // The object of a PARTITION clause: ORA-14501 when it has no partitions,
    // ORA-02149 when it has not the one named.
    int64_t partitioned(const Target &o)
    {
        Db d(host_.statsDb());
        auto id = d.rows("SELECT o.object_id FROM \"vn$objects\" o JOIN \"vn$partobjs\" k USING "
                         "(object_id) WHERE o.owner = ?1 AND o.name = ?2 AND o.type = ?3",
                         {o.owner, o.name, o.type});
        if (id.empty())
            throw oraError(14501, {}, t_[partAt_].pos);
        auto part = d.rows(std::string("SELECT 1 FROM \"vn$partitions\" WHERE object_id = ?1 AND "
                                       "name = ?2 AND parent ") +
                               (partSub_ ? "<> ''" : "= ''"),
                           {id[0][0], *partName_});
        if (part.empty())
            throw oraError(2149, {}, t_[partAt_].pos);
        return std::atoll(id[0][0].c_str());
    }
    // ANALYZE of a table (or its index) whose statistics are locked.
    void refuseLocked(Db &d, const Target &o)
    {
        for (const std::string &tb : tablesOf(d, o))
            if (tableStatsLocked(host_.statsDb(), o.owner, tb))
                throw oraError(38029);
        if (o.type == "INDEX" && tableStatsLocked(host_.statsDb(), o.owner, tableOf(o)))
            throw oraError(38029);
    }
    // The table whose rows an index or table partition holds.
    std::string tableOf(const Target &o)
    {
        if (o.type != "INDEX")
            return o.name;
        Db d(host_.statsDb());
        auto r = d.rows("SELECT table_name FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND "
                        "type = 'INDEX'",
                        {o.owner, o.name});
        return r.empty() ? o.name : r[0][0];
    }

    StatsHost &host_;
    const std::vector<Token> &t_;
    size_t p_;
    std::optional<std::string> partName_;
    bool partSub_ = false;
    size_t partAt_ = 0;
};

// ---- DBMS_STATS

struct Procedure {
    const char *name;
    std::vector<const char *> params; // in order; the first `required` have no default
    size_t required;
};

const std::vector<Procedure> &procedures()
{
    static const std::vector<Procedure> p = {
        {"GATHER_TABLE_STATS",
         {"OWNNAME", "TABNAME", "PARTNAME", "ESTIMATE_PERCENT", "BLOCK_SAMPLE", "METHOD_OPT",
          "DEGREE", "GRANULARITY", "CASCADE", "STATTAB", "STATID", "STATOWN", "NO_INVALIDATE",
          "STATTYPE", "FORCE"},
         2},
        {"GATHER_INDEX_STATS",
         {"OWNNAME", "INDNAME", "PARTNAME", "ESTIMATE_PERCENT", "STATTAB", "STATID", "STATOWN",
          "DEGREE", "GRANULARITY", "NO_INVALIDATE", "STATTYPE", "FORCE"},
         2},
        {"GATHER_SCHEMA_STATS",
         {"OWNNAME", "ESTIMATE_PERCENT", "BLOCK_SAMPLE", "METHOD_OPT", "DEGREE", "GRANULARITY",
          "CASCADE", "STATTAB", "STATID", "OPTIONS", "OBJLIST", "STATOWN", "NO_INVALIDATE",
          "GATHER_TEMP", "GATHER_FIXED", "STATTYPE", "FORCE", "OBJ_FILTER_LIST"},
         1},
        {"DELETE_TABLE_STATS",
         {"OWNNAME", "TABNAME", "PARTNAME", "STATTAB", "STATID", "CASCADE_PARTS", "CASCADE_COLUMNS",
          "CASCADE_INDEXES", "STATOWN", "NO_INVALIDATE", "FORCE"},
         2},
        {"DELETE_INDEX_STATS",
         {"OWNNAME", "INDNAME", "PARTNAME", "STATTAB", "STATID", "CASCADE_PARTS", "STATOWN",
          "NO_INVALIDATE", "STATTYPE", "FORCE"},
         2},
        {"DELETE_SCHEMA_STATS",
         {"OWNNAME", "STATTAB", "STATID", "STATOWN", "NO_INVALIDATE", "STATTYPE", "FORCE"},
         1},
        {"GATHER_SYSTEM_STATS", {"GATHERING_MODE", "INTERVAL", "STATTAB", "STATID", "STATOWN"}, 0},
        {"SET_TABLE_STATS",
         {"OWNNAME", "TABNAME", "PARTNAME", "STATTAB", "STATID", "NUMROWS", "NUMBLKS", "AVGRLEN", "FLAGS",
          "STATOWN", "NO_INVALIDATE", "CACHEDBLK", "CACHEHIT", "FORCE"},
         2},
        {"SET_COLUMN_STATS",
         {"OWNNAME", "TABNAME", "COLNAME", "PARTNAME", "STATTAB", "STATID", "DISTCNT", "DENSITY", "NULLCNT",
          "SREC", "AVGCLEN", "FLAGS", "STATOWN", "NO_INVALIDATE", "FORCE"},
         3},
        {"SET_INDEX_STATS",
         {"OWNNAME", "INDNAME", "PARTNAME", "STATTAB", "STATID", "NUMROWS", "NUMLBLKS", "NUMDIST", "AVGLBLK",
          "AVGDBLK", "CLSTFCT", "INDLEVEL", "FLAGS", "STATOWN", "NO_INVALIDATE", "GUESSQ", "CACHEDBLK",
          "CACHEHIT", "FORCE"},
         2},
        {"LOCK_TABLE_STATS", {"OWNNAME", "TABNAME", "STATTYPE"}, 2},
        {"UNLOCK_TABLE_STATS", {"OWNNAME", "TABNAME", "STATTYPE"}, 2}};
    return p;
}

OraError packageError(const std::string &text, int code = 20000)
{
    OraError e(code, "ORA-" + std::to_string(code) + ": " + text);
    e.extraRecords.push_back("ORA-06512: at \"SYS.DBMS_STATS\", line 13591");
    return e;
}

// GATHER_SYSTEM_STATS: START marks the start of a workload, STOP turns the
// work the session did since into SYSSTATS_MAIN figures (deterministic: the
// calls it made and the time it took), NOWORKLOAD refreshes the CPU and I/O
// figures of an idle system.
void gatherSystemStats(StatsHost &host, const std::string &mode)
{
    if (mode != "START" && mode != "STOP" && mode != "NOWORKLOAD" && mode != "INTERVAL")
        throw packageError("Invalid or inconsistent input values", 20001);
    if (!host.statsPrivilege("GATHER_SYSTEM_STATISTICS"))
        throw oraError(1031);
    const InstanceImpl *inst = host.statsInstance();
    host.statsDdl([&] {
        Db d(host.statsDb());
        auto set = [&](const std::string &sname, const std::string &pname, const std::string &v1,
                       const std::string &v2) {
            d.rows("INSERT OR REPLACE INTO \"vn$auxstats\" VALUES (?1, ?2, nullif(?3, ''), "
                   "nullif(?4, ''))",
                   {sname, pname, v1, v2});
        };
        auto get = [&](const std::string &sname, const std::string &pname) {
            auto r = d.rows("SELECT coalesce(pval1, pval2) FROM \"vn$auxstats\" WHERE sname = ?1 "
                            "AND pname = ?2",
                            {sname, pname});
            return r.empty() ? std::string() : r[0][0];
        };
        std::string now = formatDate(currentDate(), "MM-DD-YYYY HH24:MI");
        if (mode == "START" || mode == "INTERVAL") {
            auto journal = inst->journal(0, host.statsSid());
            set("SYSSTATS_TEMP", "JOURNAL",
                std::to_string(journal.empty() ? 0 : journal.back().seq), "");
            set("SYSSTATS_TEMP", "START", std::to_string(std::time(nullptr)), "");
            set("SYSSTATS_INFO", "STATUS", "", "MANUALGATHERING");
            set("SYSSTATS_INFO", "DSTART", "", now);
            return;
        }
        if (mode == "NOWORKLOAD") {
            set("SYSSTATS_MAIN", "CPUSPEEDNW", "484.974958263773", "");
            set("SYSSTATS_MAIN", "IOSEEKTIM", "10", "");
            set("SYSSTATS_MAIN", "IOTFRSPEED", "4096", "");
        } else {
            if (get("SYSSTATS_INFO", "STATUS") != "MANUALGATHERING")
                throw packageError("Unable to gather system statistics", 20003);
            uint64_t since = std::strtoull(get("SYSSTATS_TEMP", "JOURNAL").c_str(), nullptr, 10);
            int64_t seconds = std::max<int64_t>(
                1, std::time(nullptr) - std::atoll(get("SYSSTATS_TEMP", "START").c_str()));
            int64_t calls = 0, rows = 0;
            for (const auto &j : inst->journal(since, host.statsSid())) {
                ++calls;
                rows += int64_t(j.rows);
            }
            set("SYSSTATS_MAIN", "CPUSPEED", std::to_string(1000 + calls), "");
            bool io = calls > 0;
            set("SYSSTATS_MAIN", "SREADTIM", io ? "5" : "", "");
            set("SYSSTATS_MAIN", "MREADTIM", io ? "10" : "", "");
            set("SYSSTATS_MAIN", "MBRC", io ? "8" : "", "");
            set("SYSSTATS_MAIN", "MAXTHR",
                io ? std::to_string((rows + calls) * 8192 / seconds) : "", "");
            set("SYSSTATS_MAIN", "SLAVETHR", "", "");
            d.rows("DELETE FROM \"vn$auxstats\" WHERE sname = 'SYSSTATS_TEMP'");
        }
        set("SYSSTATS_INFO", "STATUS", "", "COMPLETED");
        set("SYSSTATS_INFO", "DSTOP", "", now);
        set("SYSSTATS_INFO", "FLAGS", "1", "");
    });
}

// DBMS_STATS takes names as the dictionary spells them unless quoted.
std::string objectName(const Value &v)
{
    std::string s = v.isNull() ? std::string() : v.text;
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return upperAscii(s);
}

// TRUE / FALSE as the interpreter passes them (1 / 0); NULL keeps the default.
bool flag(const Value *v, bool fallback)
{
    if (!v || v->isNull() || v->text == "AUTO")
        return fallback;
    return v->text != "0" && upperAscii(v->text) != "FALSE";
}

} // namespace

void runAnalyze(StatsHost &host, const std::vector<Token> &t, size_t p, int version)
{
    (void)version;
    Analyze(host, t, p).run();
}

bool callDbmsStats(StatsHost &host, const std::string &proc, const std::vector<StatsArg> &args,
                   int version)
{
    if (version < 80100 || (proc == "GATHER_SYSTEM_STATS" && version < 90000) ||
        ((proc == "LOCK_TABLE_STATS" || proc == "UNLOCK_TABLE_STATS") && version < 100000))
        return false;
    auto it = std::find_if(procedures().begin(), procedures().end(),
                           [&](const Procedure &p) { return proc == p.name; });
    if (it == procedures().end())
        return false;
    const Procedure &pr = *it;
    // Arguments to parameters: positional first, then by name.
    std::map<std::string, const Value *> in;
    auto wrong = [&]() {
        return OraError(6550,
                        "PLS-00306: wrong number or types of arguments in call to '" + proc + "'");
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string n = args[i].name;
        if (n.empty()) {
            if (i >= pr.params.size())
                throw wrong();
            n = pr.params[i];
        }
        if (std::find_if(pr.params.begin(), pr.params.end(),
                         [&](const char *x) { return n == x; }) == pr.params.end() ||
            in.count(n))
            throw wrong();
        in[n] = &args[i].value;
    }
    for (size_t i = 0; i < pr.required; ++i)
        if (!in.count(pr.params[i]))
            throw wrong();
    auto arg = [&](const char *n) -> const Value * {
        auto f = in.find(n);
        return f == in.end() ? nullptr : f->second;
    };
    if (proc == "GATHER_SYSTEM_STATS") {
        const Value *mode = arg("GATHERING_MODE");
        gatherSystemStats(host, mode && !mode->isNull() ? upperAscii(mode->text) : "NOWORKLOAD");
        return true;
    }
    std::string owner = objectName(*arg("OWNNAME"));
    if (owner.empty())
        owner = host.statsSchema();
    StatsRequest r;
    r.analyze = false;
    if (const Value *pct = arg("ESTIMATE_PERCENT"); pct && !pct->isNull() && pct->text != "AUTO") {
        Decimal d = Decimal::parse(pct->text);
        double n = d.toDouble();
        if (!d.isZero()) {
            if (n < 0.000001 || n > 100)
                throw packageError("Illegal sample percent " + pct->text +
                                   ": must be in the range [0.000001,100]");
            if (n < 100)
                r.samplePercent = n;
        }
    }
    if (const Value *m = arg("METHOD_OPT"); m && !m->isNull())
        r.columns = upperAscii(m->text).find("FOR TABLE") == std::string::npos;
    // From 10g the default cascade is DBMS_STATS.AUTO_CASCADE, which gathers
    // the indexes; before it FALSE.
    r.indexes = flag(arg("CASCADE"), version >= 100000);
    // Which levels of a partitioned table are gathered: AUTO (10g's
    // default) and the older DEFAULT take the table and its partitions.
    std::string granularity = "AUTO";
    if (const Value *g = arg("GRANULARITY"); g && !g->isNull())
        granularity = upperAscii(trimSpace(g->text));
    static const std::set<std::string> levels = {"AUTO", "ALL", "DEFAULT", "GLOBAL", "PARTITION",
                                                 "SUBPARTITION", "GLOBAL AND PARTITION"};
    if (!levels.count(granularity))
        throw packageError("Illegal granularity " + granularity +
                               ": must be AUTO | ALL | GLOBAL | PARTITION | SUBPARTITION | "
                               "GLOBAL AND PARTITION",
                           20001);
    const bool globalLevel = granularity != "PARTITION" && granularity != "SUBPARTITION";
    const bool partitionLevel = granularity != "GLOBAL" && granularity != "SUBPARTITION";
    const bool subpartitionLevel = granularity == "ALL" || granularity == "SUBPARTITION";
    const std::string user = host.statsUser();
    Db d(host.statsDb());
    auto exists = [&](const std::string &name, const std::string &type) {
        return !d.rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3",
                       {owner, name, type})
                    .empty();
    };
    auto allowed = [&](const std::string &table) {
        return owner == user ||
               (host.statsVisible(owner, table, "TABLE") && host.statsPrivilege("ANALYZE ANY"));
    };
    auto tableOfIndex = [&](const std::string &index) {
        auto t = d.rows("SELECT table_name FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND "
                        "type = 'INDEX'",
                        {owner, index});
        return t.empty() ? std::string() : t[0][0];
    };
    auto quoted = [&](const std::string &n) { return "\"" + owner + "\".\"" + n + "\""; };
    // A table's gathering at the levels asked for; `only` limits its
    // partitions to one (PARTNAME).
    auto gatherTable = [&](const std::string &table, const std::string &only) {
        if (globalLevel)
            gatherTableStats(host.statsDb(), owner, table, r);
        auto id = d.rows("SELECT o.object_id FROM \"vn$objects\" o JOIN \"vn$partobjs\" k USING (object_id) "
                         "WHERE o.owner = ?1 AND o.name = ?2 AND o.type = 'TABLE'",
                         {owner, table});
        if (id.empty())
            return;
        const int64_t objectId = std::atoll(id[0][0].c_str());
        for (auto &part : d.rows("SELECT name, parent <> '' FROM \"vn$partitions\" WHERE object_id = ?1 "
                                 "ORDER BY parent <> '', position",
                                 {id[0][0]})) {
            const bool sub = part[1] == "1";
            if (!(sub ? subpartitionLevel : partitionLevel))
                continue;
            if (!only.empty() && part[0] != only)
                continue;
            gatherPartitionStats(host.statsDb(), objectId, owner, table, part[0], sub, r);
        }
    };
    const std::string name = proc;
    const bool gather = name.rfind("GATHER_", 0) == 0;
    // The object of a table or index procedure, or the package's refusal.
    auto object = [&](const std::string &kind, const std::string &n, const std::string &table) {
        if (table.empty() || !allowed(table))
            throw packageError(gather ? "Unable to analyze " + kind + " " + quoted(n) +
                                            ", insufficient privileges or does not exist"
                                      : kind + " " + quoted(n) +
                                            " does not exist or insufficient privileges");
        return n;
    };
    // A figure given as a whole number; NULL or absent: not given.
    auto whole = [&](const char *n) -> std::optional<int64_t> {
        const Value *v = arg(n);
        if (!v || v->isNull())
            return std::nullopt;
        const Decimal d = Decimal::parse(v->text);
        if (d.isNegative())
            throw packageError("Invalid or inconsistent input values", 20001);
        return d.round(0).toInt64();
    };
    // Statistics a lock keeps refuse every change but a forced one.
    auto refuseLocked = [&](const std::string &table) {
        if (tableStatsLocked(host.statsDb(), owner, table) && !flag(arg("FORCE"), false))
            throw packageError("object statistics are locked (stattype = ALL)", 20005);
    };
    host.statsDdl([&] {
        if (name == "SET_TABLE_STATS" || name == "LOCK_TABLE_STATS" || name == "UNLOCK_TABLE_STATS") {
            std::string table = objectName(*arg("TABNAME"));
            object("TABLE", table, exists(table, "TABLE") ? table : std::string());
            if (name != "SET_TABLE_STATS") {
                lockTableStats(host.statsDb(), owner, table, name == "LOCK_TABLE_STATS");
                return;
            }
            refuseLocked(table);
            setObjectStats(host.statsDb(), owner, table, "TABLE",
                           {{"num_rows", whole("NUMROWS")}, {"blocks", whole("NUMBLKS")},
                            {"avg_row_len", whole("AVGRLEN")}});
            return;
        }
        if (name == "SET_COLUMN_STATS") {
            std::string table = objectName(*arg("TABNAME"));
            object("TABLE", table, exists(table, "TABLE") ? table : std::string());
            const std::string column = objectName(*arg("COLNAME"));
            if (d.rows("SELECT 1 FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                       {owner, table, column})
                    .empty())
                throw packageError("Unable to set values for column " + column + ": does not exist or "
                                   "insufficient privileges");
            if (const Value *srec = arg("SREC"); srec && !srec->isNull())
                throw OraError(6550, "PLS-00306: wrong number or types of arguments in call to '" + proc + "'");
            refuseLocked(table);
            std::optional<std::string> density;
            if (const Value *v = arg("DENSITY"); v && !v->isNull()) {
                const Decimal dn = Decimal::parse(v->text);
                if (dn.isNegative() || Decimal::fromInt(1) < dn)
                    throw packageError("Invalid or inconsistent input values", 20001);
                density = dn.toString();
            }
            setColumnStats(host.statsDb(), owner, table, column, whole("DISTCNT"), density, whole("NULLCNT"),
                           whole("AVGCLEN"));
            return;
        }
        if (name == "SET_INDEX_STATS") {
            const std::string index = object("INDEX", objectName(*arg("INDNAME")),
                                             tableOfIndex(objectName(*arg("INDNAME"))));
            refuseLocked(tableOfIndex(index));
            setObjectStats(host.statsDb(), owner, index, "INDEX",
                           {{"num_rows", whole("NUMROWS")},
                            {"leaf_blocks", whole("NUMLBLKS")},
                            {"distinct_keys", whole("NUMDIST")},
                            {"avg_leaf_blocks_per_key", whole("AVGLBLK")},
                            {"avg_data_blocks_per_key", whole("AVGDBLK")},
                            {"clustering_factor", whole("CLSTFCT")},
                            {"blevel", whole("INDLEVEL")}});
            return;
        }
        if (name == "GATHER_TABLE_STATS" || name == "DELETE_TABLE_STATS") {
            std::string table = objectName(*arg("TABNAME"));
            object("TABLE", table, exists(table, "TABLE") ? table : std::string());
            refuseLocked(table);
            if (gather) {
                const Value *part = arg("PARTNAME");
                gatherTable(table, part && !part->isNull() ? objectName(*part) : std::string());
            } else
                deleteTableStats(host.statsDb(), owner, table, flag(arg("CASCADE_COLUMNS"), true),
                                 flag(arg("CASCADE_INDEXES"), true));
            return;
        }
        if (name == "GATHER_INDEX_STATS" || name == "DELETE_INDEX_STATS") {
            std::string index = object("INDEX", objectName(*arg("INDNAME")),
                                       tableOfIndex(objectName(*arg("INDNAME"))));
            refuseLocked(tableOfIndex(index));
            if (gather)
                gatherIndexStats(host.statsDb(), owner, index, r);
            else
                deleteIndexStats(host.statsDb(), owner, index);
            return;
        }
        // A whole schema.
        if (owner != user && !host.statsPrivilege("ANALYZE ANY"))
            throw packageError("Insufficient privileges to analyze an object in Schema");
        if (d.rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 0", {owner}).empty())
            throw packageError("Schema " + owner + " does not exist or insufficient privileges");
        for (auto &t : d.rows("SELECT name FROM \"vn$objects\" WHERE owner = ?1 AND type = 'TABLE' "
                              "AND name NOT LIKE "
                              "'BIN$%' ORDER BY name",
                              {owner})) {
            // A schema's run passes over the tables whose statistics are locked.
            if (tableStatsLocked(host.statsDb(), owner, t[0]))
                continue;
            if (name == "GATHER_SCHEMA_STATS")
                gatherTable(t[0], std::string());
            else
                deleteTableStats(host.statsDb(), owner, t[0], true, true);
        }
    });
    return true;
}

} // namespace vnsim
