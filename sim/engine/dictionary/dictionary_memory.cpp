// Parameters, SGA and PGA, the caches with their size advice, segment
// statistics and the redo logs: views over the instance's SystemState.
#include "engine/catalog/ddl_storage.h"
#include "engine/dictionary/dictionary.h"
#include "engine/instance/activity.h"
#include "engine/instance/instance.h"
#include "engine/instance/sysstate.h"
#include "engine/types/numtext.h"

#include <cmath>
#include <cstdio>

namespace vnsim {

namespace {

const int64_t kMB = 1048576;

std::string numberText(int64_t v)
{
    return std::to_string(v);
}

std::string dec(double v)
{
    std::string s = fixedText(v, 4);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

std::string defaultValue(const DictSession &s, const ParamDef &p)
{
    const std::string n = p.name;
    if (n == "db_name")
        return dictDbName(s);
    if (n == "compatible") {
        // The first three parts of the release: "10.2.0".
        size_t dot = s.release.find('.');
        for (int i = 0; i < 2 && dot != std::string::npos; ++i)
            dot = s.release.find('.', dot + 1);
        return s.release.substr(0, dot);
    }
    if (n == "nls_date_format")
        return s.dateFormat;
    if (n == "optimizer_mode")
        return s.version >= 100000 ? "ALL_ROWS" : "CHOOSE";
    if (n == "db_block_buffers" && s.version < 90000)
        return "12288";
    // The folders the instance really writes its trace files and alert log in.
    if (n == "user_dump_dest" && s.inst)
        return userDumpDest(*s.inst);
    if (n == "background_dump_dest" && s.inst)
        return backgroundDumpDest(*s.inst);
    if (n == "sql_trace" && s.inst)
        return instanceActivity(s.inst)->trace.load() ? "TRUE" : "FALSE";
    return p.value;
}

void parameterViews(std::vector<DictView> &out)
{
    DictView v = declareView("V$PARAMETER", "");
    v.access = DictAccess::Dynamic;
    v.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        int number = 0;
        for (const ParamDef &p : parameterDefs()) {
            ++number;
            if (s.version < p.since || (p.until && s.version >= p.until))
                continue;
            const std::string def = defaultValue(s, p);
            auto set = s.inst ? s.inst->system().memoryValue(p.name) : std::nullopt;
            const std::string value = set ? *set : def;
            rows.push_back({numberText(number), p.name, numberText(p.type), value,
                            !set && (def == p.value || std::string(p.name) == "db_name") ? "TRUE" : "FALSE",
                            p.ses, p.sys, set ? "SYSTEM_MOD" : "FALSE"});
        }
        return rowsUnion(rows, {"num", "name", "type", "value", "isdefault", "ses", "sys", "modified"});
    };
    v.cols = {{"NUM", dictNumber(), "num"},
              {"NAME", dictVarchar(80), "name"},
              {"TYPE", dictNumber(), "type"},
              {"VALUE", dictVarchar(512), "value"},
              {"DISPLAY_VALUE", dictVarchar(512), "value", 100000},
              {"ISDEFAULT", dictVarchar(9), "isdefault"},
              {"ISSES_MODIFIABLE", dictVarchar(5), "ses"},
              {"ISSYS_MODIFIABLE", dictVarchar(9), "sys"},
              {"ISMODIFIED", dictVarchar(10), "modified"},
              {"ISADJUSTED", dictVarchar(5), "'FALSE'"},
              {"DESCRIPTION", dictVarchar(255), "NULL", 80000}};
    out.push_back(v);
    DictView sp = v;
    sp.name = "V$SYSTEM_PARAMETER";
    out.push_back(sp);

    DictView f = declareView("V$SPPARAMETER", "");
    f.since = 90000;
    f.access = DictAccess::Dynamic;
    f.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        for (const ParamDef &p : parameterDefs()) {
            if (s.version < p.since || (p.until && s.version >= p.until))
                continue;
            auto set = s.inst ? s.inst->system().spfileValue(p.name) : std::nullopt;
            const std::string value = set ? *set : std::string(p.value);
            rows.push_back({p.name, value, value.empty() ? "FALSE" : "TRUE"});
        }
        return rowsUnion(rows, {"name", "value", "specified"});
    };
    f.cols = {{"SID", dictVarchar(80), "'*'"},
              {"NAME", dictVarchar(80), "name"},
              {"VALUE", dictVarchar(255), "value"},
              {"DISPLAY_VALUE", dictVarchar(255), "value", 100000},
              {"ISSPECIFIED", dictVarchar(6), "specified"},
              {"ORDINAL", dictNumber(), "CASE specified WHEN 'TRUE' THEN 1 ELSE 0 END"},
              {"UPDATE_COMMENT", dictVarchar(255), "NULL"}};
    out.push_back(f);
}

// The SGA's parts from the parameters in force.
struct Sga {
    int64_t fixed, variable, buffers, redo;
};

Sga sga(const DictSession &s)
{
    SystemState &st = s.inst->system();
    const int v = s.version;
    int64_t pools = st.bytes("shared_pool_size", v) + st.bytes("large_pool_size", v) + st.bytes("java_pool_size", v);
    // Granule headers and the pools' own structures.
    pools += 4 * kMB;
    return {fixedSgaBytes(v), pools, st.bytes("db_cache_size", v), st.bytes("log_buffer", v)};
}

// The Java pool: what a started JVM keeps of it.
int64_t javaInUse(const DictSession &s)
{
    return std::min<int64_t>(s.inst->system().bytes("java_pool_size", s.version), 4 * kMB + 262144);
}

void sgaViews(std::vector<DictView> &out)
{
    DictView v = declareView("V$SGA", "");
    v.access = DictAccess::Dynamic;
    v.sourceFn = [](const DictSession &s) {
        const Sga g = sga(s);
        return rowsUnion({{"Fixed Size", numberText(g.fixed)},
                          {"Variable Size", numberText(g.variable)},
                          {"Database Buffers", numberText(g.buffers)},
                          {"Redo Buffers", numberText(g.redo)}},
                         {"name", "value"});
    };
    v.cols = {{"NAME", dictVarchar(20), "name"}, {"VALUE", dictNumber(), "value"}};
    out.push_back(v);

    DictView st = declareView("V$SGASTAT", "");
    st.access = DictAccess::Dynamic;
    st.sourceFn = [](const DictSession &s) {
        SystemState &sys = s.inst->system();
        const Sga g = sga(s);
        std::vector<std::vector<std::string>> rows = {
            {"", "fixed_sga", numberText(g.fixed)}, {"", "buffer_cache", numberText(g.buffers)}, {"", "log_buffer", numberText(g.redo)}};
        for (const auto &[name, bytes] : sys.sharedPool(s.version))
            rows.push_back({"shared pool", name, numberText(bytes)});
        if (s.version >= 80000) {
            const int64_t large = sys.bytes("large_pool_size", s.version);
            const int64_t px = std::min<int64_t>(large, 524288);
            rows.push_back({"large pool", "PX msg pool", numberText(px)});
            rows.push_back({"large pool", "free memory", numberText(large - px)});
        }
        if (s.version >= 80100) {
            const int64_t java = sys.bytes("java_pool_size", s.version), used = javaInUse(s);
            rows.push_back({"java pool", "memory in use", numberText(used)});
            rows.push_back({"java pool", "free memory", numberText(java - used)});
        }
        return rowsUnion(rows, {"pool", "name", "bytes"});
    };
    st.cols = {{"POOL", dictVarchar(12), "pool", 80000},
               {"NAME", dictVarchar(26), "name"},
               {"BYTES", dictNumber(), "bytes"}};
    out.push_back(st);
}

void pgaViews(std::vector<DictView> &out)
{
    DictView v = declareView("V$PGASTAT", "");
    v.since = 90000;
    v.access = DictAccess::Dynamic;
    v.sourceFn = [](const DictSession &s) {
        const int64_t target = s.inst->system().bytes("pga_aggregate_target", s.version);
        const int64_t users = dictSessionCount(s.inst);
        // Background processes and dedicated servers, as V$PROCESS has them.
        const int64_t inuse = 8 * 3145728 + users * 524288, allocated = 8 * 4194304 + users * 1048576;
        const int64_t processed = dictStatTotal(s.inst, "sorts (rows)") * 100;
        const int64_t bound = std::min<int64_t>(std::max<int64_t>(target / 20, kMB), 100 * kMB);
        const std::vector<std::vector<std::string>> rows = {
            {"aggregate PGA target parameter", numberText(target), "bytes"},
            {"aggregate PGA auto target", numberText(std::max<int64_t>(target - inuse, target / 10)), "bytes"},
            {"global memory bound", numberText(bound), "bytes"},
            {"total PGA inuse", numberText(inuse), "bytes"},
            {"total PGA allocated", numberText(allocated), "bytes"},
            {"maximum PGA allocated", numberText(allocated + users * 524288), "bytes"},
            {"total freeable PGA memory", "0", "bytes"},
            {"total PGA used for auto workareas", "0", "bytes"},
            {"maximum PGA used for auto workareas", numberText(std::min(processed, bound)), "bytes"},
            {"over allocation count", numberText(allocated > target ? users : 0), ""},
            {"bytes processed", numberText(processed), "bytes"},
            {"extra bytes read/written", "0", "bytes"},
            {"cache hit percentage", "100", "percent"}};
        return rowsUnion(rows, {"name", "value", "unit"});
    };
    v.cols = {{"NAME", dictVarchar(64), "name"}, {"VALUE", dictNumber(), "value"}, {"UNIT", dictVarchar(12), "unit", 90200}};
    out.push_back(v);
}

void cacheViews(std::vector<DictView> &out)
{
    DictView l = declareView("V$LIBRARYCACHE", "");
    l.access = DictAccess::Dynamic;
    l.sourceFn = [](const DictSession &s) {
        SystemState &sys = s.inst->system();
        const LibraryCacheCounts a = sys.sqlArea();
        const auto dc = sys.rowCache()["dc_objects"];
        std::vector<std::vector<std::string>> rows = {
            {"SQL AREA", numberText(a.gets), numberText(a.getHits), numberText(a.pins), numberText(a.pinHits), numberText(a.reloads), numberText(a.invalidations)},
            {"TABLE/PROCEDURE", numberText(dc.first), numberText(dc.first - dc.second), numberText(dc.first), numberText(dc.first - dc.second), "0", "0"}};
        std::vector<const char *> idle = {"BODY", "TRIGGER", "INDEX", "CLUSTER", "OBJECT", "PIPE"};
        if (s.version >= 80100)
            idle.insert(idle.end(), {"JAVA SOURCE", "JAVA RESOURCE", "JAVA DATA"});
        for (const char *n : idle)
            rows.push_back({n, "0", "0", "0", "0", "0", "0"});
        return rowsUnion(rows, {"ns", "gets", "gethits", "pins", "pinhits", "reloads", "inval"});
    };
    l.cols = {{"NAMESPACE", dictVarchar(15), "ns"},
              {"GETS", dictNumber(), "gets"},
              {"GETHITS", dictNumber(), "gethits"},
              {"GETHITRATIO", dictNumber(), "CASE WHEN gets + 0 = 0 THEN 1 ELSE round(gethits * 1.0 / gets, 6) END"},
              {"PINS", dictNumber(), "pins"},
              {"PINHITS", dictNumber(), "pinhits"},
              {"PINHITRATIO", dictNumber(), "CASE WHEN pins + 0 = 0 THEN 1 ELSE round(pinhits * 1.0 / pins, 6) END"},
              {"RELOADS", dictNumber(), "reloads"},
              {"INVALIDATIONS", dictNumber(), "inval"}};
    out.push_back(l);

    DictView r = declareView("V$ROWCACHE", "");
    r.access = DictAccess::Dynamic;
    r.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        int cache = 0;
        for (const auto &[name, counts] : s.inst->system().rowCache())
            rows.push_back({numberText(cache++), name, numberText(counts.first), numberText(counts.second)});
        return rowsUnion(rows, {"cache", "parameter", "gets", "misses"});
    };
    r.cols = {{"CACHE#", dictNumber(), "cache"},
              {"TYPE", dictVarchar(11), "'PARENT'"},
              {"SUBORDINATE#", dictNumber(), "NULL"},
              {"PARAMETER", dictVarchar(32), "parameter"},
              {"COUNT", dictNumber(), "misses"},
              {"USAGE", dictNumber(), "misses"},
              {"FIXED", dictNumber(), "0"},
              {"GETS", dictNumber(), "gets"},
              {"GETMISSES", dictNumber(), "misses"},
              {"SCANS", dictNumber(), "0"},
              {"SCANMISSES", dictNumber(), "0"},
              {"SCANCOMPLETES", dictNumber(), "0"},
              {"MODIFICATIONS", dictNumber(), "0"},
              {"FLUSHES", dictNumber(), "0"}};
    out.push_back(r);
}

const std::vector<std::string> &segmentStatistics()
{
    static const std::vector<std::string> names = {
        "logical reads", "buffer busy waits", "db block changes", "physical reads", "physical writes",
        "physical reads direct", "physical writes direct", "global cache cr blocks served",
        "global cache current blocks served", "ITL waits", "row lock waits"};
    return names;
}

void segmentView(std::vector<DictView> &out)
{
    DictView v = declareView("V$SEGMENT_STATISTICS", "");
    v.since = 90200;
    v.access = DictAccess::Dynamic;
    v.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> names, values;
        for (size_t i = 0; i < segmentStatistics().size(); ++i)
            names.push_back({segmentStatistics()[i], numberText(int64_t(i))});
        for (const auto &[seg, c] : s.inst->system().segments()) {
            values.push_back({seg, "logical reads", numberText(c.logicalReads)});
            values.push_back({seg, "db block changes", numberText(c.blockChanges)});
            values.push_back({seg, "physical reads", numberText(c.physicalReads)});
            values.push_back({seg, "physical writes", numberText(c.physicalWrites)});
        }
        return "SELECT g.owner, g.name, g.partition_name, g.tablespace_name, g.object_id, g.segment_type, "
               "n.stat, n.statnum, coalesce(c.value, 0) AS value FROM (" +
               segmentRows() + ") g CROSS JOIN (" + rowsUnion(names, {"stat", "statnum"}) + ") n LEFT JOIN (" +
               rowsUnion(values, {"seg", "stat", "value"}) +
               ") c ON c.seg = g.owner || '.' || g.name AND c.stat = n.stat AND g.partition_name IS NULL "
               "WHERE g.segment_type IN ('TABLE', 'INDEX', 'CLUSTER')";
    };
    v.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"OBJECT_NAME", dictVarchar(30), "name"},
              {"SUBOBJECT_NAME", dictVarchar(30), "partition_name"},
              {"TABLESPACE_NAME", dictVarchar(30), "tablespace_name"},
              {"TS#", dictNumber(), "0"},
              {"OBJ#", dictNumber(), "object_id"},
              {"DATAOBJ#", dictNumber(), "object_id"},
              {"OBJECT_TYPE", dictVarchar(18), "segment_type"},
              {"STATISTIC_NAME", dictVarchar(64), "stat"},
              {"STATISTIC#", dictNumber(), "statnum"},
              {"VALUE", dictNumber(), "value"}};
    out.push_back(v);
}

// Size advice: rows at fractions of the current size, the current one at
// factor 1 exactly; the estimates bend the measured figure by the factor.
void adviceViews(std::vector<DictView> &out)
{
    DictView b = declareView("V$DB_CACHE_ADVICE", "");
    b.since = 90000;
    b.access = DictAccess::Dynamic;
    b.sourceFn = [](const DictSession &s) {
        SystemState &sys = s.inst->system();
        const int64_t size = sys.bytes("db_cache_size", s.version);
        auto advice = sys.memoryValue("db_cache_advice").value_or("ON");
        const bool on = advice == "ON";
        const auto [cold, physical] = sys.coldAndPhysicalReads();
        std::vector<std::vector<std::string>> rows;
        for (int i = 1; i <= 20; ++i) {
            const double f = i / 10.0;
            const int64_t mb = i == 10 ? size / kMB : std::max<int64_t>(1, std::llround(size * f / kMB));
            const int64_t est = i == 10 ? physical : cold + std::llround((physical - cold) * std::pow(f, -1.2));
            rows.push_back({numberText(mb), dec(f), numberText(mb * kMB / 8192), on ? numberText(est) : "",
                            on ? (physical ? dec(double(est) / double(physical)) : "1") : "",
                            on ? "ON" : "OFF"});
        }
        return rowsUnion(rows, {"mb", "factor", "buffers", "reads", "readfactor", "status"});
    };
    b.cols = {{"ID", dictNumber(), "3"},
              {"NAME", dictVarchar(20), "'DEFAULT'"},
              {"BLOCK_SIZE", dictNumber(), "8192"},
              {"ADVICE_STATUS", dictVarchar(3), "status"},
              {"SIZE_FOR_ESTIMATE", dictNumber(), "mb"},
              {"SIZE_FACTOR", dictNumber(), "factor", 90200},
              {"BUFFERS_FOR_ESTIMATE", dictNumber(), "buffers"},
              {"ESTD_PHYSICAL_READ_FACTOR", dictNumber(), "readfactor"},
              {"ESTD_PHYSICAL_READS", dictNumber(), "reads"}};
    out.push_back(b);

    DictView sp = declareView("V$SHARED_POOL_ADVICE", "");
    sp.since = 90200;
    sp.access = DictAccess::Dynamic;
    sp.sourceFn = [](const DictSession &s) {
        SystemState &sys = s.inst->system();
        const int64_t size = sys.bytes("shared_pool_size", s.version);
        const LibraryCacheCounts a = sys.sqlArea();
        // Each hit spares a hundredth of a second of parsing; each reload
        // a larger pool would have avoided as well.
        const int64_t saved = a.pinHits / 100, reloads = a.reloads / 100;
        const int64_t lc = sys.cachedCursorBytes() + kMB, objects = sys.cachedCursors();
        std::vector<std::vector<std::string>> rows;
        for (int i = 4; i <= 16; ++i) {
            const double f = i / 8.0;
            const int64_t mb = i == 8 ? size / kMB : std::max<int64_t>(1, std::llround(size * f / kMB));
            const int64_t est = i == 8 ? saved
                                : f < 1 ? std::llround(saved * std::pow(f, 0.3))
                                        : saved + std::min<int64_t>(reloads, std::llround(reloads * 2 * (1 - 1 / f)));
            rows.push_back({numberText(mb), dec(f), numberText(std::llround(lc * std::min(f, 1.0) / kMB)),
                            numberText(std::llround(objects * std::min(f, 1.0))), numberText(est),
                            saved ? dec(double(est) / double(saved)) : "1",
                            numberText(std::llround(a.pinHits * std::min(f, 1.0)))});
        }
        return rowsUnion(rows, {"mb", "factor", "lcsize", "objects", "saved", "savedfactor", "hits"});
    };
    sp.cols = {{"SHARED_POOL_SIZE_FOR_ESTIMATE", dictNumber(), "mb"},
               {"SHARED_POOL_SIZE_FACTOR", dictNumber(), "factor"},
               {"ESTD_LC_SIZE", dictNumber(), "lcsize"},
               {"ESTD_LC_MEMORY_OBJECTS", dictNumber(), "objects"},
               {"ESTD_LC_TIME_SAVED", dictNumber(), "saved"},
               {"ESTD_LC_TIME_SAVED_FACTOR", dictNumber(), "savedfactor"},
               {"ESTD_LC_MEMORY_OBJECT_HITS", dictNumber(), "hits"}};
    out.push_back(sp);

    DictView p = declareView("V$PGA_TARGET_ADVICE", "");
    p.since = 90200;
    p.access = DictAccess::Dynamic;
    p.sourceFn = [](const DictSession &s) {
        const int64_t target = s.inst->system().bytes("pga_aggregate_target", s.version);
        const int64_t users = dictSessionCount(s.inst);
        const int64_t allocated = 8 * 4194304 + users * 1048576;
        const int64_t sorts = std::max<int64_t>(dictStatTotal(s.inst, "sorts (memory)"), 1);
        const int64_t processed = dictStatTotal(s.inst, "sorts (rows)") * 100;
        std::vector<std::vector<std::string>> rows;
        for (double f : {0.125, 0.25, 0.5, 0.75, 1.0, 1.2, 1.4, 1.6, 1.8, 2.0, 3.0, 4.0, 6.0, 8.0}) {
            const int64_t t = f == 1.0 ? target : std::llround(target * f);
            // A work area above the bound spills: one pass writes and reads it again.
            const int64_t bound = std::min<int64_t>(std::max<int64_t>(t / 20, kMB), 100 * kMB);
            const int64_t extra = processed / sorts > bound ? processed * 2 : 0;
            const double hit = processed ? 100.0 * double(processed) / double(processed + extra) : 100.0;
            const int64_t over = t < allocated ? (allocated - t + kMB - 1) / kMB : 0;
            rows.push_back({numberText(t), dec(f), numberText(processed), numberText(extra), numberText(std::llround(hit)), numberText(over)});
        }
        return rowsUnion(rows, {"target", "factor", "processed", "extra", "hit", "over"});
    };
    p.cols = {{"PGA_TARGET_FOR_ESTIMATE", dictNumber(), "target"},
              {"PGA_TARGET_FACTOR", dictNumber(), "factor"},
              {"ADVICE_STATUS", dictVarchar(3), "'ON'"},
              {"BYTES_PROCESSED", dictNumber(), "processed"},
              {"ESTD_EXTRA_BYTES_RW", dictNumber(), "extra"},
              {"ESTD_PGA_CACHE_HIT_PERCENTAGE", dictNumber(), "hit"},
              {"ESTD_OVERALLOC_COUNT", dictNumber(), "over"}};
    out.push_back(p);
}

void logViews(std::vector<DictView> &out)
{
    DictView l = declareView("V$LOG", "");
    l.access = DictAccess::Dynamic;
    l.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        for (const LogGroup &g : s.inst->system().logGroups())
            rows.push_back({numberText(g.group), numberText(g.thread), numberText(g.sequence), numberText(g.bytes), numberText(int64_t(g.members.size())),
                            g.status, numberText(g.firstChange), g.firstTime});
        return rowsUnion(rows, {"grp", "thread", "seq", "bytes", "members", "status", "change", "time"});
    };
    l.cols = {{"GROUP#", dictNumber(), "grp"},
              {"THREAD#", dictNumber(), "thread"},
              {"SEQUENCE#", dictNumber(), "seq"},
              {"BYTES", dictNumber(), "bytes"},
              {"MEMBERS", dictNumber(), "members"},
              {"ARCHIVED", dictVarchar(3), "'NO'"},
              {"STATUS", dictVarchar(16), "status"},
              {"FIRST_CHANGE#", dictNumber(), "change"},
              {"FIRST_TIME", dictDate(), "time"}};
    out.push_back(l);

    DictView f = declareView("V$LOGFILE", "");
    f.access = DictAccess::Dynamic;
    f.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        for (const LogGroup &g : s.inst->system().logGroups())
            for (const LogMember &m : g.members)
                rows.push_back({numberText(g.group), m.status, m.file});
        return rowsUnion(rows, {"grp", "status", "member"});
    };
    f.cols = {{"GROUP#", dictNumber(), "grp"},
              {"STATUS", dictVarchar(7), "status"},
              {"TYPE", dictVarchar(7), "'ONLINE'", 90000},
              {"MEMBER", dictVarchar(513), "member"},
              {"IS_RECOVERY_DEST_FILE", dictVarchar(3), "'NO'", 100000}};
    out.push_back(f);
}

} // namespace

std::string dictParameter(const DictSession &s, const std::string &name)
{
    for (const ParamDef &p : parameterDefs())
        if (name == p.name) {
            auto set = s.inst ? s.inst->system().memoryValue(p.name) : std::nullopt;
            return set ? *set : defaultValue(s, p);
        }
    return std::string();
}

void addMemoryViews(std::vector<DictView> &out)
{
    parameterViews(out);
    sgaViews(out);
    pgaViews(out);
    cacheViews(out);
    segmentView(out);
    adviceViews(out);
    logViews(out);
}

} // namespace vnsim
