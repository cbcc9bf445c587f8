#pragma once
// TKPROF's report of a read trace: per statement its text, the call table,
// library cache misses, optimizer goal, parsing user and row source
// operations (and, given an explainer, the execution plan), then the
// overall totals and the file summary.

#include "tkprof/tkprof_trace.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vnsim::tools::tkprof {

struct ReportOptions {
    std::string traceName;
    std::string release;
    std::string when; // "Mon Dec 14 06:31:09 2026"
    std::vector<std::string> sort; // sort keys, lower case; empty = the file's order
    bool sys = true, aggregate = true, waits = true;
    std::optional<long> print; // statements listed at most
};

// The plan lines ("Rows     Execution Plan" block) of a statement, or none.
using Explainer = std::function<std::vector<std::string>(const Statement &)>;

// The statements of the report in listed order (aggregated, sorted, SYS
// left out when sys=no, cut at print=).
std::vector<Statement> listedStatements(const Trace &t, const ReportOptions &o);

std::string writeReport(const Trace &t, const ReportOptions &o, const Explainer &explain = {});

bool isSortKey(const std::string &key);

} // namespace vnsim::tools::tkprof
