// libFuzzer target: any bytes as an SQL trace file, read and formatted with
// options taken from the first byte. The reader takes anything without
// failing; every line of the file is counted; a report always ends with the
// file summary; and the listed statements are never more than were parsed.

#include "tkprof/tkprof_report.h"
#include "tkprof/tkprof_trace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace vnsim::tools::tkprof;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::istringstream in(text);
    Trace t = readTrace(in);

    int64_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    if (!text.empty() && text.back() != '\n')
        ++lines;
    if (t.lines != lines)
        std::abort();

    ReportOptions o;
    o.traceName = "fuzz.trc";
    o.release = "11.1.0.7.0";
    o.when = "Mon Dec 14 06:31:09 2026";
    o.aggregate = flags & 1;
    o.sys = flags & 2;
    o.waits = flags & 4;
    if (flags & 8)
        o.sort = {"prsela", "exeela", "fchrow"};
    if (flags & 16)
        o.sort.push_back("userid");
    if (flags & 32)
        o.print = flags >> 6;
    if (listedStatements(t, o).size() > t.statements.size())
        std::abort();
    std::string report = writeReport(t, o);
    const std::string end = "  elapsed seconds in trace file.\n\n\n";
    if (report.size() < end.size() || report.compare(report.size() - end.size(), end.size(), end) != 0)
        std::abort();
    return 0;
}
