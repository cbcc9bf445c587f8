// libFuzzer target: any bytes as an export file for imp. The reader either
// refuses them with the import tool's message (DumpError, nothing else) or
// yields records that, written again, read back as the same records.

#include "common/toolcommon_dump.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace vnsim::tools;

namespace
{

bool sameRecord(const DumpRecord &a, const DumpRecord &b)
{
    if (a.tag != b.tag || a.text != b.text || a.cells != b.cells || a.count != b.count ||
        a.columns.size() != b.columns.size())
        return false;
    for (size_t i = 0; i < a.columns.size(); ++i)
        if (a.columns[i].name != b.columns[i].name || a.columns[i].kind != b.columns[i].kind)
            return false;
    return true;
}

bool readAll(const std::string &text, DumpHeader &h, std::vector<DumpRecord> &out)
{
    std::istringstream in(text);
    try {
        DumpReader r(in);
        h = r.header();
        DumpRecord rec;
        while (r.next(rec))
            out.push_back(rec);
        return true;
    } catch (const DumpError &e) {
        if (std::string(e.what()).rfind("IMP-000", 0) != 0)
            std::abort();
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    DumpHeader h;
    std::vector<DumpRecord> first;
    if (!readAll(text, h, first))
        return 0;
    std::ostringstream out;
    {
        DumpWriter w(out, h);
        std::string table, ddl;
        for (const DumpRecord &r : first) {
            switch (r.tag) {
            case DumpTag::Connect:
                w.connect(r.text);
                break;
            case DumpTag::Table:
                table = r.text;
                break;
            case DumpTag::Ddl:
                ddl = r.text;
                break;
            case DumpTag::Columns:
                w.beginTable(table, ddl, r.columns);
                break;
            case DumpTag::Row:
                w.row(r.cells);
                break;
            case DumpTag::EndRows:
                w.endRows(r.count);
                break;
            case DumpTag::EndTable:
                w.endTable();
                break;
            case DumpTag::Exit:
                w.exit();
                break;
            default:
                w.record(r.tag, r.text);
                break;
            }
        }
    }
    DumpHeader h2;
    std::vector<DumpRecord> second;
    if (!readAll(out.str(), h2, second) || h2.release != h.release || h2.user != h.user ||
        h2.mode != h.mode || second.size() != first.size())
        std::abort();
    for (size_t i = 0; i < first.size(); ++i)
        if (!sameRecord(first[i], second[i]))
            std::abort();
    return 0;
}
