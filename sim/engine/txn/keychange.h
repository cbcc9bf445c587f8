#pragma once
// The rows a statement changed, as the key and foreign key checks of a
// session (keychecks.cpp) take them.

#include <cstdint>
#include <string>

namespace vnsim {

// What the session knows of keys and foreign keys (keychecks.cpp).
struct KeyChecks;
struct KeyChecksDelete {
    void operator()(KeyChecks *k) const;
};
// A row a statement changed, as the key checks see it: its number before
// and after (0 when it has none: inserted, deleted) and, for an update or
// delete, its image before; for an update, the columns it changed (bit i
// for column i, the last bit for those from 63 on).
struct KeyChange {
    std::string schema, table;
    int64_t oldRow = 0, newRow = 0;
    char kind = 'U';
    std::string image;
    uint64_t changed = ~uint64_t(0);
};

} // namespace vnsim
