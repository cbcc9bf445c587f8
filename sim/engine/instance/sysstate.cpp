// The instance's parameters, redo logs and memory structures (sysstate.h).
#include "engine/instance/sysstate.h"
#include "engine/instance/instance.h"
#include "engine/types/datetime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace vnsim {

const std::vector<ParamDef> &parameterDefs()
{
    static const std::vector<ParamDef> p = {
        {"audit_trail", 2, "NONE", "FALSE", "FALSE", 0, 0, "NONE,DB,OS,TRUE,FALSE,DB_EXTENDED,XML"},
        {"compatible", 2, "", "FALSE", "FALSE", 0, 0},
        {"control_files", 2, "/u01/oradata/ctl/control01.ctl", "FALSE", "FALSE", 0, 0},
        {"db_block_buffers", 3, "0", "FALSE", "FALSE", 0, 0},
        {"db_block_size", 3, "8192", "FALSE", "FALSE", 0, 0},
        {"db_cache_advice", 2, "ON", "FALSE", "IMMEDIATE", 90000, 0, "ON,OFF,READY"},
        {"db_cache_size", 6, "100663296", "FALSE", "IMMEDIATE", 90000, 0},
        {"db_domain", 2, "", "FALSE", "FALSE", 0, 0},
        {"db_file_multiblock_read_count", 3, "16", "TRUE", "IMMEDIATE", 0, 0},
        {"db_name", 2, "", "FALSE", "FALSE", 0, 0},
        {"java_pool_size", 6, "16777216", "FALSE", "IMMEDIATE", 80100, 0},
        {"job_queue_processes", 3, "10", "FALSE", "IMMEDIATE", 0, 0},
        {"large_pool_size", 6, "16777216", "FALSE", "IMMEDIATE", 80000, 0},
        {"log_buffer", 3, "2973696", "FALSE", "FALSE", 0, 0},
        {"log_checkpoint_interval", 3, "0", "FALSE", "IMMEDIATE", 0, 0},
        {"nls_date_format", 2, "", "TRUE", "FALSE", 0, 0},
        {"nls_language", 2, "AMERICAN", "TRUE", "FALSE", 0, 0},
        {"nls_territory", 2, "AMERICA", "TRUE", "FALSE", 0, 0},
        {"object_cache_optimal_size", 3, "102400", "TRUE", "DEFERRED", 80000, 0},
        {"open_cursors", 3, "300", "FALSE", "IMMEDIATE", 0, 0},
        {"optimizer_mode", 2, "", "TRUE", "IMMEDIATE", 0, 0, "RULE,CHOOSE,FIRST_ROWS,ALL_ROWS,FIRST_ROWS_1,FIRST_ROWS_10,FIRST_ROWS_100,FIRST_ROWS_1000"},
        {"os_authent_prefix", 2, "ops$", "FALSE", "FALSE", 0, 0},
        {"pga_aggregate_target", 6, "104857600", "FALSE", "IMMEDIATE", 90000, 0},
        {"processes", 3, "150", "FALSE", "FALSE", 0, 0},
        {"remote_login_passwordfile", 2, "EXCLUSIVE", "FALSE", "FALSE", 0, 0},
        {"resource_limit", 1, "FALSE", "FALSE", "IMMEDIATE", 0, 0},
        {"sessions", 3, "170", "FALSE", "FALSE", 0, 0},
        {"sga_max_size", 6, "289406976", "FALSE", "FALSE", 90000, 0},
        {"sga_target", 6, "0", "FALSE", "IMMEDIATE", 100000, 0},
        {"shared_pool_size", 6, "83886080", "FALSE", "IMMEDIATE", 0, 0},
        // From 10g DML and queries pass over unusable indexes by default.
        {"skip_unusable_indexes", 1, "TRUE", "TRUE", "IMMEDIATE", 100000, 0},
        {"sort_area_size", 3, "65536", "TRUE", "DEFERRED", 0, 0},
        {"sql_trace", 1, "FALSE", "TRUE", "IMMEDIATE", 0, 0},
        {"statistics_level", 2, "TYPICAL", "TRUE", "IMMEDIATE", 90200, 0, "BASIC,TYPICAL,ALL"},
        {"timed_statistics", 1, "TRUE", "TRUE", "IMMEDIATE", 0, 0},
        {"undo_management", 2, "MANUAL", "FALSE", "FALSE", 90000, 0},
        {"user_dump_dest", 2, "/u01/admin/udump", "FALSE", "IMMEDIATE", 0, 0},
        {"background_dump_dest", 2, "/u01/admin/bdump", "FALSE", "IMMEDIATE", 0, 0},
        {"workarea_size_policy", 2, "AUTO", "TRUE", "IMMEDIATE", 90000, 0, "AUTO,MANUAL"}};
    return p;
}

const ParamDef *findParameter(const std::string &name, int version)
{
    for (const ParamDef &p : parameterDefs())
        if (name == p.name && version >= p.since && (!p.until || version < p.until))
            return &p;
    return nullptr;
}

std::optional<int64_t> parseParameterSize(const std::string &text)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    size_t i = 0;
    int64_t v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        if (v > (INT64_MAX - 9) / 10)
            return std::nullopt;
        v = v * 10 + (text[i++] - '0');
    }
    if (i == text.size())
        return v;
    if (i + 1 != text.size())
        return std::nullopt;
    const char unit = char(std::toupper(static_cast<unsigned char>(text[i])));
    const int shift = unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : -1;
    if (shift < 0 || v > (INT64_MAX >> shift))
        return std::nullopt;
    return v << shift;
}

namespace {

// Shared pool parts beside the library cache's cursors, as a started
// instance has them.
const int64_t kDictionaryCacheBytes = 3 << 20;
const int64_t kSharedMiscBytes = 4 << 20;
const int64_t kLibraryBaseBytes = 1 << 20;
// The recursive statements of the instance's start keep this share.
const int64_t kStartupSharePercent = 60;
// A cursor's heaps: its plan and context beside its text.
const int64_t kCursorBytes = 8192;
const int64_t kBlockSize = 8192;
// Rows a block read hands over, for turning row gets into blocks.
const int64_t kRowsPerBlock = 20;

} // namespace

int64_t fixedSgaBytes(int version)
{
    return version >= 100000 ? 1261612 : version >= 90000 ? 453492 : 73888;
}

SystemState &InstanceImpl::system()
{
    std::call_once(systemOnce_, [this] {
        system_ = std::make_unique<SystemState>(memory_ ? std::string() : file_ + ".spfile");
        system_->setScnSource([this] { return currentScn(); });
    });
    return *system_;
}

SystemState::SystemState(std::string spfile) : spfilePath_(std::move(spfile))
{
    const std::string now = catalogNow();
    for (int g = 1; g <= 3; ++g) {
        LogGroup l;
        l.group = g;
        l.sequence = g;
        l.bytes = 52428800;
        l.status = g == 3 ? "CURRENT" : "INACTIVE";
        l.firstChange = 1000000 + g * 1000; // below a new database's number
        l.firstTime = now;
        char file[64];
        std::snprintf(file, sizeof file, "/u01/oradata/redo%02d.log", g);
        l.members.push_back({file, ""});
        logs_.push_back(l);
    }
    // What starting the instance did: its recursive statements and the
    // dictionary rows they read.
    sqlArea_ = {1200, 1000, 3600, 3400, 0, 0};
    rowCache_ = {{"dc_objects", {5000, 300}},   {"dc_users", {2000, 20}},
                 {"dc_tablespaces", {800, 8}},  {"dc_segments", {1500, 150}},
                 {"dc_sequences", {100, 10}},   {"dc_histogram_defs", {1200, 200}}};
    loadSpfile();
    memory_ = spfile_;
}

void SystemState::loadSpfile()
{
    if (spfilePath_.empty())
        return;
    std::ifstream in(spfilePath_);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0)
            spfile_[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

void SystemState::saveSpfile() const
{
    if (spfilePath_.empty())
        return;
    const std::string tmp = spfilePath_ + ".new";
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const auto &[name, value] : spfile_)
            out << name << '=' << value << '\n';
        if (!out)
            throw oraError(27041);
    }
    std::rename(tmp.c_str(), spfilePath_.c_str());
}

std::optional<std::string> SystemState::memoryValue(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = memory_.find(name);
    return it == memory_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<std::string> SystemState::spfileValue(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = spfile_.find(name);
    return it == spfile_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void SystemState::setParameter(const std::string &name, const std::string &value, bool memory,
                               bool spfile)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (spfile) {
        auto old = spfile_;
        spfile_[name] = value;
        try {
            saveSpfile();
        } catch (...) {
            spfile_ = old;
            throw;
        }
    }
    if (memory)
        memory_[name] = value;
}

int64_t SystemState::bytesLocked(const std::string &name, int version) const
{
    if (name == "db_cache_size" && version < 90000)
        return bytesLocked("db_block_buffers", version) * kBlockSize;
    auto it = memory_.find(name);
    if (it != memory_.end())
        return parseParameterSize(it->second).value_or(0);
    const ParamDef *p = findParameter(name, version);
    if (!p)
        return 0;
    if (name == "db_block_buffers" && version < 90000)
        return 12288;
    return parseParameterSize(p->value).value_or(0);
}

int64_t SystemState::bytes(const std::string &name, int version) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return bytesLocked(name, version);
}

std::vector<LogGroup> SystemState::logGroups() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return logs_;
}

void SystemState::addLogGroup(LogGroup g)
{
    std::lock_guard<std::mutex> lock(mu_);
    g.status = "UNUSED";
    g.sequence = 0;
    g.firstChange = 0;
    g.firstTime.clear();
    logs_.push_back(g);
    std::sort(logs_.begin(), logs_.end(), [](const LogGroup &a, const LogGroup &b) { return a.group < b.group; });
}

void SystemState::addLogMember(int group, const std::string &file)
{
    std::lock_guard<std::mutex> lock(mu_);
    for (LogGroup &g : logs_)
        if (g.group == group)
            g.members.push_back({file, "INVALID"});
}

void SystemState::dropLogGroup(int group)
{
    std::lock_guard<std::mutex> lock(mu_);
    logs_.erase(std::remove_if(logs_.begin(), logs_.end(), [&](const LogGroup &g) { return g.group == group; }),
                logs_.end());
}

void SystemState::dropLogMember(const std::string &file)
{
    std::lock_guard<std::mutex> lock(mu_);
    for (LogGroup &g : logs_)
        g.members.erase(std::remove_if(g.members.begin(), g.members.end(),
                                       [&](const LogMember &m) { return m.file == file; }),
                        g.members.end());
}

void SystemState::switchLogfile()
{
    // Read before the lock: the read may wait for the file.
    int64_t now = 0;
    try {
        if (scnSource_)
            now = scnSource_();
    } catch (const OraError &) {
        // the log still switches; its first change follows the last one's
    }
    std::lock_guard<std::mutex> lock(mu_);
    int64_t seq = 0;
    size_t current = 0;
    for (size_t i = 0; i < logs_.size(); ++i) {
        seq = std::max(seq, logs_[i].sequence);
        if (logs_[i].status == "CURRENT")
            current = i;
    }
    // The one before the last switch is checkpointed by now.
    for (LogGroup &g : logs_)
        if (g.status == "ACTIVE")
            g.status = "INACTIVE";
    // Groups of thread 1 in turn, by number.
    size_t next = current;
    do
        next = (next + 1) % logs_.size();
    while (next != current && logs_[next].thread != logs_[current].thread);
    logs_[current].status = "ACTIVE";
    LogGroup &n = logs_[next];
    n.status = "CURRENT";
    n.sequence = seq + 1;
    // At the database's number, or just past the last log's first where no
    // commit came since: numbers only grow from log to log.
    n.firstChange = std::max(now, logs_[current].firstChange + 1);
    n.firstTime = catalogNow();
    for (LogMember &m : n.members)
        m.status.clear();
    redoInGroup_ = 0;
}

void SystemState::checkpoint()
{
    std::lock_guard<std::mutex> lock(mu_);
    for (LogGroup &g : logs_)
        if (g.status == "ACTIVE")
            g.status = "INACTIVE";
}

int64_t SystemState::libraryCapacity(int version) const
{
    const int64_t shared = bytesLocked("shared_pool_size", version);
    return std::max<int64_t>(shared - shared * kStartupSharePercent / 100 - kDictionaryCacheBytes -
                                 kSharedMiscBytes - kLibraryBaseBytes,
                             kCursorBytes * 16);
}

std::vector<std::pair<std::string, int64_t>> SystemState::sharedPool(int version) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const int64_t shared = bytesLocked("shared_pool_size", version);
    std::vector<std::pair<std::string, int64_t>> parts = {
        {"library cache", kLibraryBaseBytes + cursorBytes_},
        {version >= 100000 ? "row cache" : "dictionary cache", kDictionaryCacheBytes},
        {"sql area", shared * kStartupSharePercent / 100},
        {"miscellaneous", kSharedMiscBytes}};
    int64_t used = 0;
    for (const auto &p : parts)
        used += p.second;
    parts.emplace_back("free memory", std::max<int64_t>(shared - used, 0));
    return parts;
}

bool SystemState::parsed(const std::string &text, int version)
{
    std::lock_guard<std::mutex> lock(mu_);
    ++sqlArea_.gets;
    ++sqlArea_.pins;
    rowCache_["dc_users"].first += 1;
    auto it = cursors_.find(text);
    if (it != cursors_.end()) {
        ++sqlArea_.getHits;
        ++sqlArea_.pinHits;
        lru_.splice(lru_.begin(), lru_, it->second);
        return false;
    }
    // A cursor built again after it was aged out is a reload.
    if (agedOut_.erase(text))
        ++sqlArea_.reloads;
    rowCache_["dc_objects"].first += 2;
    rowCache_["dc_histogram_defs"].first += 1;
    const int64_t size = kCursorBytes + 2 * int64_t(text.size());
    lru_.emplace_front(text, size);
    cursors_[text] = lru_.begin();
    cursorBytes_ += size;
    const int64_t capacity = libraryCapacity(version);
    while (cursorBytes_ > capacity && lru_.size() > 1) {
        auto &old = lru_.back();
        cursorBytes_ -= old.second;
        agedOut_.insert(old.first);
        cursors_.erase(old.first);
        lru_.pop_back();
    }
    return true;
}

void SystemState::executed()
{
    std::lock_guard<std::mutex> lock(mu_);
    ++sqlArea_.pins;
    ++sqlArea_.pinHits;
}

LibraryCacheCounts SystemState::sqlArea() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return sqlArea_;
}

int64_t SystemState::cachedCursorBytes() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return cursorBytes_;
}

int64_t SystemState::cachedCursors() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return int64_t(lru_.size());
}

std::map<std::string, std::pair<int64_t, int64_t>> SystemState::rowCache() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return rowCache_;
}

int64_t SystemState::segmentWork(const std::vector<std::string> &segs, int64_t logical, int64_t changed,
                                 int version)
{
    if (segs.empty())
        return 0;
    std::lock_guard<std::mutex> lock(mu_);
    const int64_t capacity = std::max<int64_t>(bytesLocked("db_cache_size", version) / kBlockSize, 1);
    int64_t physical = 0;
    const int64_t n = int64_t(segs.size());
    for (int64_t i = 0; i < n; ++i) {
        const std::string &seg = segs[size_t(i)];
        SegmentCounts &c = segments_[seg];
        const int64_t reads = logical / n + (i == 0 ? logical % n : 0);
        const int64_t changes = i == 0 ? changed : 0;
        c.logicalReads += reads + changes;
        c.blockChanges += changes;
        c.physicalWrites += (changes + kRowsPerBlock - 1) / kRowsPerBlock;
        auto &dc = rowCache_["dc_objects"];
        ++dc.first;
        if (knownObjects_.insert(seg).second)
            ++dc.second;
        // The blocks this call read; those not cached come from disk. Blocks
        // changed without being read (new rows) are made in the cache.
        const int64_t wanted = (reads + kRowsPerBlock - 1) / kRowsPerBlock;
        const int64_t made = (changes + kRowsPerBlock - 1) / kRowsPerBlock;
        auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](const auto &b) { return b.first == seg; });
        int64_t have = 0;
        if (it != blocks_.end()) {
            have = it->second;
            blocks_.splice(blocks_.begin(), blocks_, it);
        } else
            blocks_.emplace_front(seg, 0);
        if (wanted > have) {
            const int64_t missing = wanted - have;
            c.physicalReads += missing;
            physical += missing;
            // Blocks never read before no cache size spares.
            if (c.physicalReads == missing)
                coldReads_ += missing;
        }
        const int64_t cached = std::max({have, wanted, made});
        blocks_.front().second = cached;
        cachedBlocks_ += cached - have;
        while (cachedBlocks_ > capacity && blocks_.size() > 1) {
            cachedBlocks_ -= blocks_.back().second;
            blocks_.pop_back();
        }
        if (cachedBlocks_ > capacity) {
            // One segment larger than the cache keeps only what fits.
            cachedBlocks_ = capacity;
            blocks_.front().second = capacity;
        }
    }
    physicalReads_ += physical;
    return physical;
}

int64_t SystemState::redoWritten(int64_t bytes, int version)
{
    bool full = false;
    int64_t retries = 0;
    {
        std::lock_guard<std::mutex> lock(mu_);
        const int64_t buffer = std::max<int64_t>(bytesLocked("log_buffer", version), 65536);
        // A write larger than the log buffer waits for space once per refill.
        retries = bytes / buffer;
        redoInGroup_ += bytes;
        for (const LogGroup &g : logs_)
            if (g.status == "CURRENT" && redoInGroup_ >= g.bytes)
                full = true;
    }
    if (full)
        switchLogfile();
    return retries;
}

std::map<std::string, SegmentCounts> SystemState::segments() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return segments_;
}

std::pair<int64_t, int64_t> SystemState::coldAndPhysicalReads() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return {coldReads_, physicalReads_};
}

} // namespace vnsim
