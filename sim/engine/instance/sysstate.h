#pragma once
// The instance's own state outside the database file: initialisation
// parameters as ALTER SYSTEM left them (memory and server parameter file),
// the online redo log groups, and the memory structures whose figures the
// dynamic performance views show (library cache, dictionary cache, buffer
// cache, per-segment statistics). It lives as long as the instance; only the
// server parameter file outlives it ("<database file>.spfile").

#include "engine/sql/sql.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vnsim {

// An initialisation parameter: name, type (1 boolean, 2 string, 3 integer,
// 6 big integer), default value, ISSES_MODIFIABLE, ISSYS_MODIFIABLE
// ("IMMEDIATE", "DEFERRED" or "FALSE"), the release it exists from and (0:
// still) the release it is gone in, and for strings the values allowed
// (comma-separated; empty: any).
struct ParamDef {
    const char *name;
    int type;
    const char *value;
    const char *ses, *sys;
    int since, until;
    const char *allowed = "";
};
const std::vector<ParamDef> &parameterDefs();
const ParamDef *findParameter(const std::string &name, int version);

struct LogMember {
    std::string file;
    std::string status; // "" in use, "INVALID" until its group is first written, "STALE"
};

struct LogGroup {
    int group = 0, thread = 1;
    int64_t sequence = 0, bytes = 0;
    std::string status; // UNUSED, CURRENT, ACTIVE, INACTIVE
    int64_t firstChange = 0;
    std::string firstTime; // 'YYYY-MM-DD HH24:MI:SS', empty when never used
    std::vector<LogMember> members;
};

// What a segment's blocks went through since the instance started.
struct SegmentCounts {
    int64_t logicalReads = 0, physicalReads = 0, blockChanges = 0, physicalWrites = 0;
};

struct LibraryCacheCounts {
    int64_t gets = 0, getHits = 0, pins = 0, pinHits = 0, reloads = 0, invalidations = 0;
};

class SystemState {
public:
    // spfile: where the server parameter file lives ("" keeps it in memory).
    explicit SystemState(std::string spfile);

    // Parameters. The value in force (nullopt: the release's default).
    std::optional<std::string> memoryValue(const std::string &name) const;
    std::optional<std::string> spfileValue(const std::string &name) const;
    // ALTER SYSTEM SET as the statement gave it (checked by the caller).
    void setParameter(const std::string &name, const std::string &value, bool memory, bool spfile);
    // A size parameter in bytes as in force (defaults of `version`).
    int64_t bytes(const std::string &name, int version) const;

    // Redo logs (the statements check what Oracle refuses).
    std::vector<LogGroup> logGroups() const;
    void addLogGroup(LogGroup g);
    void addLogMember(int group, const std::string &file);
    void dropLogGroup(int group);
    void dropLogMember(const std::string &file);
    // Where the database's change number is read (instance/scn.h): a log
    // begins at it.
    void setScnSource(std::function<int64_t()> source) { scnSource_ = std::move(source); }
    // Makes the next group current; the one left is ACTIVE until a checkpoint.
    void switchLogfile();
    void checkpoint();

    // Library cache: a statement text parsed (true: a hard parse), executed.
    bool parsed(const std::string &text, int version);
    void executed();
    LibraryCacheCounts sqlArea() const;
    // The shared pool's parts as V$SGASTAT names them, free memory last.
    std::vector<std::pair<std::string, int64_t>> sharedPool(int version) const;
    int64_t cachedCursorBytes() const;
    int64_t cachedCursors() const;
    // Dictionary cache: gets and misses per parameter (dc_objects ...).
    std::map<std::string, std::pair<int64_t, int64_t>> rowCache() const;

    // Work of one call on the segments it read ("OWNER.NAME", the changed
    // target first): logical reads spread over them, block changes on the
    // first. Returns the physical reads the buffer cache could not spare.
    int64_t segmentWork(const std::vector<std::string> &segments, int64_t logical, int64_t changed,
                        int version);
    // Redo written; a group filled up switches the log. Returns the redo
    // buffer allocation retries the write cost.
    int64_t redoWritten(int64_t bytes, int version);
    std::map<std::string, SegmentCounts> segments() const;
    // Blocks first read from disk (no cache size would have spared them) and
    // all physical reads, for the cache advice.
    std::pair<int64_t, int64_t> coldAndPhysicalReads() const;

private:
    void loadSpfile();
    void saveSpfile() const;
    int64_t bytesLocked(const std::string &name, int version) const;
    int64_t libraryCapacity(int version) const;

    mutable std::mutex mu_;
    std::string spfilePath_;
    std::map<std::string, std::string> memory_, spfile_;
    std::vector<LogGroup> logs_;
    std::function<int64_t()> scnSource_;
    int64_t redoInGroup_ = 0;

    // Cursors cached, most recently used first, and those aged out.
    std::list<std::pair<std::string, int64_t>> lru_;
    std::unordered_map<std::string, std::list<std::pair<std::string, int64_t>>::iterator> cursors_;
    std::set<std::string> agedOut_;
    int64_t cursorBytes_ = 0;
    LibraryCacheCounts sqlArea_;
    std::map<std::string, std::pair<int64_t, int64_t>> rowCache_;
    std::set<std::string> knownObjects_;

    // Buffer cache: blocks cached per segment, most recently used first.
    std::list<std::pair<std::string, int64_t>> blocks_;
    int64_t cachedBlocks_ = 0;
    std::map<std::string, SegmentCounts> segments_;
    int64_t coldReads_ = 0, physicalReads_ = 0;
};

// The fixed part of the SGA in a release.
int64_t fixedSgaBytes(int version);

// Size texts of parameters: "64M", "1536K", "100" → bytes; nullopt when not a size.
std::optional<int64_t> parseParameterSize(const std::string &text);

// ALTER SYSTEM SET / SWITCH LOGFILE / CHECKPOINT and ALTER DATABASE ADD /
// DROP LOGFILE; false when the statement is none of these. hasPrivilege
// answers for the session (ALTER SYSTEM, ALTER DATABASE).
class InstanceImpl;
bool runSystemStatement(InstanceImpl &inst, const std::vector<Token> &t, int version,
                        const std::function<bool(const std::string &)> &hasPrivilege);

} // namespace vnsim
