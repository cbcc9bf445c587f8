#pragma once
// An SQL trace file read into statements: each PARSING IN CURSOR block with
// its text and the PARSE, EXEC and FETCH calls, row source (STAT) lines and
// waits of its cursor until the cursor is parsed again. The reader never
// fails on content: a line it cannot read is counted and passed over.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace vnsim::tools::tkprof {

struct CallStats {
    int64_t count = 0, cpu = 0, elapsed = 0, disk = 0, query = 0, current = 0, rows = 0,
            misses = 0;
    void add(const CallStats &o);
};

struct RowSource {
    int64_t id = 0, count = 0, parent = 0, object = 0;
    std::string operation;
};

struct Wait {
    std::string event;
    int64_t times = 0, max = 0, total = 0; // microseconds
};

struct Statement {
    std::string text;
    int64_t depth = 0, userId = 0;
    int64_t goal = 0; // og= of its calls: 1 ALL_ROWS, 2 FIRST_ROWS, 3 RULE, 4 CHOOSE
    bool complete = false; // its END OF STMT was seen
    CallStats parse, execute, fetch;
    std::vector<RowSource> rowSources;
    std::vector<Wait> waits;
    size_t occurrences = 1;
};

struct Trace {
    std::vector<Statement> statements; // in the order their cursors were parsed
    int64_t lines = 0;
    int64_t unreadLines = 0; // call, STAT or WAIT lines passed over
    int64_t sessions = 0;
    int64_t firstTim = -1, lastTim = -1;
    bool centiseconds = false; // releases before 9i counted time in 1/100 s
    std::string compatibility = "10.01.00";
    // Seconds of a time figure of this file.
    double seconds(int64_t v) const { return centiseconds ? v / 100.0 : v / 1e6; }
};

Trace readTrace(std::istream &in);

// a + b, held at the limits instead of overflowing (figures of a damaged file).
int64_t saturatedAdd(int64_t a, int64_t b);

} // namespace vnsim::tools::tkprof
