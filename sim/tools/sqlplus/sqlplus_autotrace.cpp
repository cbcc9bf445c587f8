// The simulator's SQL*Plus: SET AUTOTRACE. After each query and DML
// statement, the statistics its session counted for it, read through a
// session of their own as SQL*Plus reads them, so that reading them adds
// nothing to the figures.

#include "sqlplus/sqlplus.h"
#include "sqlplus/sqlplus_words.h"

#include "common/tooltext.h"

#include <cstdio>

namespace vnsim::tools {

namespace {

// The statistics the report lists, in its order; "rows processed" follows.
const char *const kTraceStatistics[] = {"recursive calls",
                                        "db block gets",
                                        "consistent gets",
                                        "physical reads",
                                        "redo size",
                                        "bytes sent via SQL*Net to client",
                                        "bytes received via SQL*Net from client",
                                        "SQL*Net roundtrips to/from client",
                                        "sorts (memory)",
                                        "sorts (disk)"};

std::string traceStatisticsQuery()
{
    std::string names;
    for (const char *n : kTraceStatistics)
        names += std::string(names.empty() ? "" : ", ") + "'" + n + "'";
    return "SELECT N.NAME, S.VALUE FROM V$SESSTAT S, V$STATNAME N WHERE S.STATISTIC# = N.STATISTIC# AND "
           "S.SID = :SID AND N.NAME IN (" +
           names + ")";
}

std::string traceLine(long long value, const std::string &name)
{
    char num[32];
    std::snprintf(num, sizeof num, "%11lld", value);
    return std::string(num) + "  " + name;
}

} // namespace

void SqlPlus::setAutotrace(size_t &k, const std::vector<std::string> &w)
{
    auto usage = [&] {
        printLine("Usage: SET AUTOT[RACE] {OFF | ON | TRACE[ONLY]} [EXP[LAIN]] [STAT[ISTICS]]");
        k = w.size();
    };
    if (k + 1 >= w.size()) {
        usage();
        return;
    }
    const std::string mode = upper(w[++k]);
    PlusSettings::Autotrace wanted;
    if (mode == "OFF")
        wanted = PlusSettings::Autotrace::Off;
    else if (mode == "ON")
        wanted = PlusSettings::Autotrace::On;
    else if (abbrev(mode, "TRACE", "TRACEONLY"))
        wanted = PlusSettings::Autotrace::TraceOnly;
    else
        return usage();
    bool explain = false, statistics = false;
    while (k + 1 < w.size()) {
        const std::string more = upper(w[k + 1]);
        if (abbrev(more, "EXP", "EXPLAIN"))
            explain = true;
        else if (abbrev(more, "STAT", "STATISTICS"))
            statistics = true;
        else
            break;
        ++k;
    }
    if (wanted == PlusSettings::Autotrace::Off) {
        stopAutotrace();
        return;
    }
    if (!explain && !statistics)
        explain = statistics = true;
    if (!db_.connected()) {
        printLine("SP2-0640: Not connected");
        return;
    }
    if (explain) {
        // The plan's report is the server's DBMS_XPLAN, which it does not have.
        printLine("SP2-0613: Unable to verify PLAN_TABLE format or existence");
        printLine("SP2-0609: Error enabling EXPLAIN report");
        return;
    }
    // The session's own number, then a session of its own that reads the
    // figures of that one.
    auto noStatistics = [&] {
        printLine("SP2-0618: Cannot find the Session Identifier.  Check PLUSTRACE role is enabled");
        printLine("SP2-0611: Error enabling STATISTICS report");
    };
    std::string sid;
    try {
        auto cur = db_.execute("SELECT SID FROM V$MYSTAT WHERE ROWNUM = 1");
        std::vector<Cell> row;
        if (!cur->next(row) || row.empty() || !row[0])
            return noStatistics();
        sid = *row[0];
    } catch (const OraFailure &) {
        return noStatistics();
    }
    if (!traceDb_ || traceSid_ != sid) {
        auto second = std::make_unique<OciClient>();
        try {
            const Account &a = *account_;
            const bool os = a.user.empty() || (a.user == "/" && !a.hasPassword);
            second->logon(os ? "" : a.user, os ? "" : a.password, a.db, a.mode);
            std::vector<TextBind> b{{"SID", sid, 64, false, true}};
            second->execute(traceStatisticsQuery(), &b);
        } catch (const OraFailure &) {
            return noStatistics();
        }
        traceDb_ = std::move(second);
        traceSid_ = sid;
    }
    set_.autotrace = wanted;
    set_.traceExplain = explain;
    set_.traceStatistics = statistics;
}

void SqlPlus::stopAutotrace()
{
    set_.autotrace = PlusSettings::Autotrace::Off;
    set_.traceExplain = set_.traceStatistics = false;
    traceDb_.reset();
    traceSid_.clear();
}

void SqlPlus::showAutotrace()
{
    if (set_.autotrace == PlusSettings::Autotrace::Off) {
        printLine("autotrace OFF");
        return;
    }
    printLine(std::string("autotrace ") + (set_.autotrace == PlusSettings::Autotrace::On ? "ON" : "TRACEONLY") +
              (set_.traceExplain ? " EXPLAIN" : "") + (set_.traceStatistics ? " STATISTICS" : ""));
}

bool SqlPlus::traced(const std::string &verb) const
{
    if (set_.autotrace == PlusSettings::Autotrace::Off || !traceDb_)
        return false;
    return verb == "SELECT" || verb == "WITH" || verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" ||
           verb == "MERGE";
}

std::map<std::string, long long> SqlPlus::traceStatistics()
{
    std::map<std::string, long long> values;
    std::vector<TextBind> b{{"SID", traceSid_, 64, false, true}};
    auto cur = traceDb_->execute(traceStatisticsQuery(), &b);
    std::vector<Cell> row;
    while (cur->next(row))
        if (row.size() == 2 && row[0] && row[1])
            values[*row[0]] = std::stoll(*row[1]);
    return values;
}

void SqlPlus::traceReport(const std::string &, const std::map<std::string, long long> &before, ub4 rows)
{
    if (!set_.traceStatistics)
        return;
    std::map<std::string, long long> after;
    try {
        after = traceStatistics();
    } catch (const OraFailure &) {
        printLine("SP2-0612: Error generating AUTOTRACE STATISTICS report");
        return;
    }
    print("\nStatistics\n----------------------------------------------------------\n");
    for (const char *name : kTraceStatistics) {
        const auto a = after.find(name);
        const auto b = before.find(name);
        const long long delta = (a == after.end() ? 0 : a->second) - (b == before.end() ? 0 : b->second);
        printLine(traceLine(delta, name));
    }
    printLine(traceLine(rows, "rows processed"));
    print("\n");
}

} // namespace vnsim::tools
