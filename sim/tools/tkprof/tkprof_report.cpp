#include "tkprof/tkprof_report.h"

#include "engine/types/numtext.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>

namespace vnsim::tools::tkprof {

namespace {

const std::string kStars(80, '*');

const char *const kSortKeys[] = {"prscnt", "prscpu", "prsela", "prsdsk", "prsqry", "prscu",
                                 "prsmis", "execnt", "execpu", "exeela", "exedsk", "exeqry",
                                 "execu",  "exerow", "exemis", "fchcnt", "fchcpu", "fchela",
                                 "fchdsk", "fchqry", "fchcu",  "fchrow", "userid"};

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

int64_t keyValue(const Statement &s, const std::string &key)
{
    if (key == "userid")
        return s.userId;
    const CallStats &c = key.compare(0, 3, "prs") == 0   ? s.parse
                         : key.compare(0, 3, "exe") == 0 ? s.execute
                                                         : s.fetch;
    std::string f = key.substr(3);
    if (f == "cnt") return c.count;
    if (f == "cpu") return c.cpu;
    if (f == "ela") return c.elapsed;
    if (f == "dsk") return c.disk;
    if (f == "qry") return c.query;
    if (f == "cu") return c.current;
    if (f == "mis") return c.misses;
    return c.rows; // "row"
}

std::string callTable(const Trace &t, const CallStats &p, const CallStats &e, const CallStats &f)
{
    std::string out = "call     count       cpu    elapsed       disk      query    current        rows\n"
                      "------- ------  -------- ---------- ---------- ---------- ----------  ----------\n";
    auto line = [&](const char *name, const CallStats &c) {
        return format("%-7s%7" PRId64 " %9s %10s %10" PRId64 " %10" PRId64 " %10" PRId64
                      "  %10" PRId64 "\n",
                      name, c.count, fixedText(t.seconds(c.cpu), 2).c_str(),
                      fixedText(t.seconds(c.elapsed), 2).c_str(), c.disk, c.query, c.current, c.rows);
    };
    CallStats total = p;
    total.add(e);
    total.add(f);
    out += line("Parse", p) + line("Execute", e) + line("Fetch", f);
    out += "------- ------  -------- ---------- ---------- ---------- ----------  ----------\n";
    out += line("total", total);
    return out;
}

std::string misses(const CallStats &p, const CallStats &e)
{
    std::string out;
    if (p.misses > 0)
        out += format("Misses in library cache during parse: %" PRId64 "\n", p.misses);
    if (e.misses > 0)
        out += format("Misses in library cache during execute: %" PRId64 "\n", e.misses);
    return out;
}

std::string waitTable(const Trace &t, const std::vector<Wait> &waits)
{
    if (waits.empty())
        return {};
    std::string out = "Elapsed times include waiting on following events:\n"
                      "  Event waited on                             Times   Max. Wait  Total Waited\n"
                      "  ----------------------------------------   Waited  ----------  ------------\n";
    for (const Wait &w : waits)
        out += format("  %-40s%9" PRId64 " %11s %13s\n", w.event.substr(0, 64).c_str(), w.times,
                      fixedText(t.seconds(w.max), 2).c_str(), fixedText(t.seconds(w.total), 2).c_str());
    return out;
}

void mergeWaits(std::vector<Wait> &into, const std::vector<Wait> &from)
{
    for (const Wait &w : from) {
        auto it = std::find_if(into.begin(), into.end(), [&](const Wait &x) { return x.event == w.event; });
        if (it == into.end()) {
            into.push_back(w);
        } else {
            it->times = saturatedAdd(it->times, w.times);
            it->total = saturatedAdd(it->total, w.total);
            it->max = std::max(it->max, w.max);
        }
    }
}

// Each row source's depth under its parents (pid), bounded so that a
// damaged file with a cycle cannot loop.
std::vector<size_t> depths(const std::vector<RowSource> &rs)
{
    std::map<int64_t, int64_t> parent;
    for (const RowSource &r : rs)
        parent[r.id] = r.parent;
    std::vector<size_t> out;
    for (const RowSource &r : rs) {
        size_t d = 0;
        int64_t at = r.parent;
        while (d < rs.size() && parent.count(at)) {
            ++d;
            at = parent[at];
        }
        out.push_back(d);
    }
    return out;
}

const char *goalName(int64_t og)
{
    switch (og) {
    case 1: return "ALL_ROWS";
    case 2: return "FIRST_ROWS";
    case 3: return "RULE";
    case 4: return "CHOOSE";
    default: return nullptr;
    }
}

} // namespace

bool isSortKey(const std::string &key)
{
    return std::any_of(std::begin(kSortKeys), std::end(kSortKeys),
                       [&](const char *k) { return key == k; });
}

std::vector<Statement> listedStatements(const Trace &t, const ReportOptions &o)
{
    std::vector<Statement> list;
    std::map<std::pair<std::string, int64_t>, size_t> seen;
    for (const Statement &s : t.statements) {
        if (!o.sys && s.userId == 0)
            continue;
        auto key = std::make_pair(s.text, s.userId);
        auto it = o.aggregate ? seen.find(key) : seen.end();
        if (it == seen.end()) {
            seen[key] = list.size();
            list.push_back(s);
            continue;
        }
        Statement &a = list[it->second];
        a.parse.add(s.parse);
        a.execute.add(s.execute);
        a.fetch.add(s.fetch);
        mergeWaits(a.waits, s.waits);
        if (a.rowSources.empty())
            a.rowSources = s.rowSources;
        if (a.goal == 0)
            a.goal = s.goal;
        ++a.occurrences;
    }
    if (!o.sort.empty()) {
        auto total = [&](const Statement &s) {
            int64_t v = 0;
            for (const std::string &k : o.sort)
                v = saturatedAdd(v, keyValue(s, k));
            return v;
        };
        std::stable_sort(list.begin(), list.end(),
                         [&](const Statement &a, const Statement &b) { return total(a) > total(b); });
    }
    if (o.print && *o.print >= 0 && static_cast<size_t>(*o.print) < list.size())
        list.resize(static_cast<size_t>(*o.print));
    return list;
}

std::string writeReport(const Trace &t, const ReportOptions &o, const Explainer &explain)
{
    std::string sortText;
    for (const std::string &k : o.sort)
        sortText += (sortText.empty() ? "" : "  ") + k;
    if (sortText.empty())
        sortText = "default";
    std::string out = "\nTKPROF: Release " + o.release + " - Production on " + o.when + "\n\n" +
                      "Copyright (c) 1982, 2008, Oracle.  All rights reserved.\n\n" +
                      "Trace file: " + o.traceName + "\nSort options: " + sortText + "\n\n" +
                      kStars + "\n" +
                      "count    = number of times OCI procedure was executed\n"
                      "cpu      = cpu time in seconds executing \n"
                      "elapsed  = elapsed time in seconds executing\n"
                      "disk     = number of physical reads of buffers from disk\n"
                      "query    = number of buffers gotten for consistent read\n"
                      "current  = number of buffers gotten in current mode (usually for update)\n"
                      "rows     = number of rows processed by the fetch or execute call\n";
    long explained = 0;
    for (const Statement &s : listedStatements(t, o)) {
        out += kStars + "\n\n" + s.text + "\n\n\n";
        out += callTable(t, s.parse, s.execute, s.fetch) + "\n";
        out += misses(s.parse, s.execute);
        if (const char *g = goalName(s.goal))
            out += std::string("Optimizer mode: ") + g + "\n";
        out += "Parsing user id: " + (s.userId == 0 ? std::string("SYS") : std::to_string(s.userId));
        if (s.depth > 0)
            out += format("   (recursive depth: %" PRId64 ")", s.depth);
        out += "\n";
        if (!s.rowSources.empty()) {
            out += "\nRows     Row Source Operation\n"
                   "-------  ---------------------------------------------------\n";
            std::vector<size_t> d = depths(s.rowSources);
            for (size_t i = 0; i < s.rowSources.size(); ++i)
                out += format("%7" PRId64 "  ", s.rowSources[i].count) + std::string(d[i], ' ') +
                       s.rowSources[i].operation + "\n";
        }
        if (explain) {
            std::vector<std::string> plan = explain(s);
            if (!plan.empty()) {
                ++explained;
                out += "\n";
                for (const std::string &l : plan)
                    out += l + "\n";
            }
        }
        if (o.waits && !s.waits.empty())
            out += "\n\n" + waitTable(t, s.waits);
        out += "\n\n\n";
    }
    // Totals over every statement of the file, listed or not.
    CallStats np, ne, nf, rp, re, rf;
    std::vector<Wait> nw, rw;
    int64_t user = 0, internal = 0;
    std::map<std::string, int> unique;
    for (const Statement &s : t.statements) {
        bool recursive = s.depth > 0;
        (recursive ? rp : np).add(s.parse);
        (recursive ? re : ne).add(s.execute);
        (recursive ? rf : nf).add(s.fetch);
        mergeWaits(recursive ? rw : nw, s.waits);
        if (s.userId == 0 && recursive)
            ++internal;
        else
            ++user;
        unique[s.text] = 1;
    }
    out += kStars + "\n\nOVERALL TOTALS FOR ALL NON-RECURSIVE STATEMENTS\n\n" +
           callTable(t, np, ne, nf) + "\n" + misses(np, ne);
    if (o.waits && !nw.empty())
        out += "\n" + waitTable(t, nw);
    out += "\n\nOVERALL TOTALS FOR ALL RECURSIVE STATEMENTS\n\n" + callTable(t, rp, re, rf) + "\n" +
           misses(rp, re);
    if (o.waits && !rw.empty())
        out += "\n" + waitTable(t, rw);
    const int64_t all = user + internal;
    out += format("\n%5" PRId64 "  user  SQL statements in session.\n", user);
    out += format("%5" PRId64 "  internal SQL statements in session.\n", internal);
    out += format("%5" PRId64 "  SQL statements in session.\n", all);
    if (explain)
        out += format("%5ld  statements EXPLAINed in this session.\n", explained);
    out += kStars + "\nTrace file: " + o.traceName + "\nTrace file compatibility: " +
           t.compatibility + "\nSort options: " + sortText + "\n\n";
    out += format("%8" PRId64 "  session in tracefile.\n", t.sessions);
    out += format("%8" PRId64 "  user  SQL statements in trace file.\n", user);
    out += format("%8" PRId64 "  internal SQL statements in trace file.\n", internal);
    out += format("%8" PRId64 "  SQL statements in trace file.\n", all);
    out += format("%8zu  unique SQL statements in trace file.\n", unique.size());
    out += format("%8" PRId64 "  lines in trace file.\n", t.lines);
    double span = t.firstTim >= 0 ? t.seconds(t.lastTim) - t.seconds(t.firstTim) : 0;
    out += format("%8s  elapsed seconds in trace file.\n", fixedText(std::floor(std::max(0.0, span)), 0).c_str());
    out += "\n\n";
    return out;
}

} // namespace vnsim::tools::tkprof
