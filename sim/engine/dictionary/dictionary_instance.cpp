// What the instance is made of and knows: V$OPTION (the options it has),
// V$RESERVED_WORDS (the words its parser will not take for names),
// V$TIMEZONE_NAMES (the regions of its time zone database and their
// abbreviations) and V$CONTROLFILE (its control files).
#include "engine/dictionary/dictionary.h"
#include "engine/sql/translate_p.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace vnsim {

namespace {

// An option the release lists and whether the simulator does what it names.
struct InstanceOption {
    const char *name;
    bool present;
    int since, until;
};

const InstanceOption kOptions[] = {
    {"Parallel Server", false, 0, 90000},
    {"Real Application Clusters", false, 90000, 0},
    {"Partitioning", true, 80000, 0},
    {"Objects", true, 80000, 0},
    {"Bit-mapped indexes", true, 70300, 0},
    {"Instead-of triggers", true, 80000, 0},
    {"Advanced replication", false, 0, 0},
    {"Java", true, 80100, 0},
    {"OLAP Window Functions", true, 80106, 0},
    {"Fine-grained access control", false, 80100, 0},
    {"Materialized view rewrite", false, 80100, 0},
    {"Spatial", false, 80100, 0},
    {"Flashback Table", true, 100000, 0},
};

void optionView(std::vector<DictView> &out)
{
    DictView v = declareView("V$OPTION", "");
    v.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        for (const InstanceOption &o : kOptions)
            if (s.version >= o.since && (!o.until || s.version < o.until))
                rows.push_back({o.name, o.present ? "TRUE" : "FALSE"});
        return rowsUnion(rows, {"parameter", "value"});
    };
    v.cols = {{"PARAMETER", dictVarchar(64), "parameter"}, {"VALUE", dictVarchar(64), "value"}};
    out.push_back(v);
}

void reservedWordView(std::vector<DictView> &out)
{
    DictView v = declareView("V$RESERVED_WORDS", "");
    v.since = 80100;
    v.access = DictAccess::Dynamic;
    v.sourceFn = [](const DictSession &) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string &w : reserved())
            rows.push_back({w, std::to_string(w.size())});
        return rowsUnion(rows, {"keyword", "length"});
    };
    // Each word here is one the parser never takes for a name.
    v.cols = {{"KEYWORD", dictVarchar(30), "keyword"},
              {"LENGTH", dictNumber(), "length"},
              {"RESERVED", dictVarchar(1), "'Y'", 100200},
              {"RES_TYPE", dictVarchar(1), "'N'", 100200},
              {"RES_ATTR", dictVarchar(1), "'N'", 100200},
              {"RES_SEMI", dictVarchar(1), "'N'", 100200},
              {"DUPLICATE", dictVarchar(1), "'N'", 100200}};
    out.push_back(v);
}

// The abbreviations a TZif file's local time types use (its 64-bit block
// when it has one); none when it is no such file.
std::set<std::string> zoneAbbreviations(const std::string &b)
{
    std::set<std::string> out;
    auto count = [&](size_t header, int i) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | static_cast<unsigned char>(b[header + 20 + size_t(i) * 4 + size_t(k)]);
        return size_t(v);
    };
    if (b.size() < 44 || b.compare(0, 4, "TZif") != 0)
        return out;
    size_t header = 0, timeSize = 4;
    auto blockSize = [&](size_t h, size_t ts) {
        return count(h, 3) * (ts + 1) + count(h, 4) * 6 + count(h, 5) + count(h, 2) * (ts + 4) + count(h, 1) +
               count(h, 0);
    };
    if (b[4] >= '2') {
        header = 44 + blockSize(0, 4);
        timeSize = 8;
        if (b.size() < header + 44 || b.compare(header, 4, "TZif") != 0)
            return out;
    }
    const size_t types = header + 44 + count(header, 3) * (timeSize + 1);
    const size_t chars = types + count(header, 4) * 6;
    if (b.size() < chars + count(header, 5))
        return out;
    for (size_t t = 0; t < count(header, 4); ++t) {
        const size_t at = static_cast<unsigned char>(b[types + t * 6 + 5]);
        if (at < count(header, 5)) {
            const std::string a = b.substr(chars + at, count(header, 5) - at).c_str();
            if (!a.empty())
                out.insert(a);
        }
    }
    return out;
}

// Every region of the time zone database under dir (prefix its name so
// far), with its abbreviations; the copies under posix/ and right/ and
// files that are not TZif pass over.
void collectZones(const std::string &dir, const std::string &prefix,
                  std::map<std::string, std::set<std::string>> &out)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.' || (prefix.empty() && (name == "posix" || name == "right")))
            continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            collectZones(path, prefix + name + "/", out);
            continue;
        }
        std::ifstream f(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::set<std::string> abbreviations = zoneAbbreviations(bytes);
        if (!abbreviations.empty())
            out[prefix + name] = std::move(abbreviations);
    }
    closedir(d);
}

// The regions the engine takes as zones: those of the same database it
// reads their rules from. Read once: the database does not change under a
// running server.
const std::vector<std::vector<std::string>> &zoneNameRows()
{
    static std::once_flag once;
    static std::vector<std::vector<std::string>> rows;
    std::call_once(once, [] {
        const char *env = std::getenv("TZDIR");
        std::map<std::string, std::set<std::string>> zones;
        collectZones(env && *env ? env : "/usr/share/zoneinfo", "", zones);
        for (const auto &[region, abbreviations] : zones) {
            // Only names the engine accepts for a zone (localtime and the
            // like are files, not regions).
            try {
                parseTimeZone(region);
            } catch (const OraError &) {
                continue;
            }
            for (const std::string &a : abbreviations)
                rows.push_back({region, a});
        }
    });
    return rows;
}

void timeZoneNameView(std::vector<DictView> &out)
{
    DictView v = declareView("V$TIMEZONE_NAMES", "");
    v.since = 90000;
    v.sourceFn = [](const DictSession &) { return rowsUnion(zoneNameRows(), {"tzname", "tzabbrev"}); };
    v.cols = {{"TZNAME", dictVarchar(64), "tzname"}, {"TZABBREV", dictVarchar(64), "tzabbrev"}};
    out.push_back(v);
}

// The files CONTROL_FILES names, each one whole.
void controlFileView(std::vector<DictView> &out)
{
    DictView v = declareView("V$CONTROLFILE", "");
    v.access = DictAccess::Dynamic;
    v.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        const std::string files = dictParameter(s, "control_files");
        size_t at = 0;
        while (at <= files.size()) {
            size_t comma = files.find(',', at);
            if (comma == std::string::npos)
                comma = files.size();
            std::string f = files.substr(at, comma - at);
            f.erase(0, f.find_first_not_of(' '));
            f.erase(f.find_last_not_of(' ') + 1);
            if (!f.empty())
                rows.push_back({f});
            at = comma + 1;
        }
        return rowsUnion(rows, {"name"});
    };
    v.cols = {{"STATUS", dictVarchar(7), "NULL"},
              {"NAME", dictVarchar(513), "name"},
              {"IS_RECOVERY_DEST_FILE", dictVarchar(3), "'NO'", 100000},
              {"BLOCK_SIZE", dictNumber(), "16384", 100200},
              {"FILE_SIZE_BLKS", dictNumber(), "NULL", 100200}};
    out.push_back(v);
}

} // namespace

void addInstanceMakeupViews(std::vector<DictView> &out)
{
    optionView(out);
    reservedWordView(out);
    timeZoneNameView(out);
    controlFileView(out);
}

} // namespace vnsim
