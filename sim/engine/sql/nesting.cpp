/*
 * Bounds a statement's nesting on each thread in two ways: a per-thread count of levels taken,
 * capped at kMaxNesting, and a check that the current stack address stays above the thread's stack
 * floor plus a reserve. NestingLevel::enter applies both before taking a level, and its destructor
 * gives back only a level it took. The stack bounds come from pthread on Linux; elsewhere only the
 * count applies.
 */
#include "engine/sql/nesting.h"

#include <algorithm>
#include <cstdint>

#ifdef __linux__
#include <pthread.h>
#endif

namespace vnsim {

namespace {

thread_local int depth = 0;

#ifdef __linux__
struct StackRange {
    uintptr_t floor = 0; // lowest address (stacks grow down here); 0: unknown
    size_t size = 0;
};

// The calling thread's stack, found once per thread.
const StackRange &threadStack()
{
    thread_local const StackRange range = [] {
        StackRange r;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0)
            return r;
        void *addr = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
            r.floor = reinterpret_cast<uintptr_t>(addr);
            r.size = size;
        }
        pthread_attr_destroy(&attr);
        return r;
    }();
    return range;
}
#endif

} // namespace

bool stackNearlyUsed(size_t reserve)
{
#ifdef __linux__
    const StackRange &stack = threadStack();
    if (stack.floor == 0)
        return false;
    // A small stack keeps most of itself for work.
    reserve = std::min(reserve, stack.size / 4);
    char here;
    const auto at = reinterpret_cast<uintptr_t>(&here);
    return at < stack.floor + reserve;
#else
    (void)reserve;
    return false;
#endif
}

NestingLevel::~NestingLevel()
{
    if (taken_)
        --depth;
}

bool NestingLevel::enter()
{
    if (depth >= kMaxNesting || stackNearlyUsed())
        return false;
    ++depth;
    taken_ = true;
    return true;
}

} // namespace vnsim
