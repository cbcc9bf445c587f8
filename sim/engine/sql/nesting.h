// How deep a statement may nest. The translator reads expressions and query
// blocks by recursion, so a statement of a few thousand nested parentheses,
// function calls, signs or subqueries would use up the thread's stack and
// take the whole process down with it; the simulator lives inside the
// program. Oracle refuses such a statement with ORA-03095, and so do we: at
// a fixed depth, or sooner when the calling thread's stack is nearly used up
// (threads with small stacks, instrumented builds with large frames).
#pragma once

#include <cstddef>

namespace vnsim {

// Nesting levels a statement may use: far beyond hand-written SQL, and low
// enough that the SQLite text made of it stays inside SQLite's own limit on
// expression depth.
constexpr int kMaxNesting = 255;

// Whether fewer than `reserve` bytes (at most a quarter of the stack) of the
// calling thread's stack are left.
bool stackNearlyUsed(size_t reserve = 256 * 1024);

// One level of nesting on the calling thread, held for the guard's life.
// `enter` says whether the level may be taken; only a taken level is given
// back.
class NestingLevel {
public:
    NestingLevel() = default;
    NestingLevel(const NestingLevel &) = delete;
    NestingLevel &operator=(const NestingLevel &) = delete;
    ~NestingLevel();
    bool enter();

private:
    bool taken_ = false;
};

} // namespace vnsim
